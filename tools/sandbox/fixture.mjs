#!/usr/bin/env node
// CTest's fixture around the sandbox: starts it on the host at free ports for the tests of one
// run, and stops it after them. The endpoints file that the tests read lives in the given
// folder of the build tree, so runs from different build trees never meet.
//
//   node tools/sandbox/fixture.mjs start DIR [SCENARIO]   (returns once the sandbox listens)
//   node tools/sandbox/fixture.mjs stop DIR
//
// The sandbox watches the process that ran `start` (CTest) and ends with it, and ends after 30
// idle minutes in any case, so an interrupted run leaves nothing behind.
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const HERE = dirname(fileURLToPath(import.meta.url))
const START_LIMIT_MS = 30000
const STOP_LIMIT_MS = 5000
const IDLE_LIMIT_S = 1800

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms))

function files (dir) {
  return { endpoints: join(dir, 'endpoints.env'), pid: join(dir, 'sandbox.pid'), log: join(dir, 'sandbox.log') }
}

// Running, and not a zombie that nobody reaped (the sandbox outlives the start's process).
function alive (pid) {
  try {
    process.kill(pid, 0)
  } catch {
    return false
  }
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'))
  } catch {
    return true
  }
}

function controlUrl (endpointsFile) {
  const m = /^ZT_SANDBOX_CONTROL=(\S+)$/m.exec(readFileSync(endpointsFile, 'utf8'))
  return m ? m[1] : null
}

async function stop (dir) {
  const f = files(dir)
  if (existsSync(f.endpoints)) {
    const control = controlUrl(f.endpoints)
    if (control) {
      await fetch(`${control}/_sandbox/shutdown`, { method: 'POST', signal: AbortSignal.timeout(2000) }).catch(() => {})
    }
  }
  const pid = existsSync(f.pid) ? Number(readFileSync(f.pid, 'utf8')) : 0
  for (let waited = 0; pid > 0 && alive(pid) && waited < STOP_LIMIT_MS; waited += 50) await sleep(50)
  if (pid > 0 && alive(pid)) process.kill(pid, 'SIGKILL')
  rmSync(f.endpoints, { force: true })
  rmSync(f.pid, { force: true })
}

async function start (dir, scenario) {
  if (!existsSync(join(HERE, 'node_modules', '@bsv', 'sdk', 'package.json'))) {
    throw new Error(`${HERE}/node_modules is missing: run 'npm ci' there (tools/setup.sh does)`)
  }
  mkdirSync(dir, { recursive: true })
  await stop(dir)  // a sandbox left from an interrupted run in this folder
  const f = files(dir)
  const args = [join(HERE, 'sandbox.mjs'), '--scenario', scenario, '--port-base', '0', '--endpoints-file', f.endpoints,
    '--detach', '--watch-pid', String(process.ppid), '--idle-limit', String(IDLE_LIMIT_S)]
  const child = spawn(process.execPath, args, { detached: true, stdio: ['ignore', 'ignore', openSync(f.log, 'w')] })
  let exited = null
  child.on('exit', code => { exited = code })
  writeFileSync(f.pid, String(child.pid))
  for (let waited = 0; !existsSync(f.endpoints); waited += 50) {
    if (exited !== null || waited > START_LIMIT_MS) {
      throw new Error(`the sandbox did not start (exit ${exited}); its log:\n${readFileSync(f.log, 'utf8')}`)
    }
    await sleep(50)
  }
  child.unref()
  process.stdout.write(readFileSync(f.endpoints, 'utf8'))
}

async function main () {
  const [command, dir, scenario = 'basic'] = process.argv.slice(2)
  if (!dir || (command !== 'start' && command !== 'stop')) {
    process.stderr.write('usage: fixture.mjs start DIR [SCENARIO] | stop DIR\n')
    return 2
  }
  try {
    if (command === 'start') await start(dir, scenario)
    else await stop(dir)
    return 0
  } catch (err) {
    process.stderr.write(`fixture: ${err.message}\n`)
    return 1
  }
}

process.exit(await main())
