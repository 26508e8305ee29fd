#!/usr/bin/env node
// A local Bitcoin SV network with its chain services, for tests and demos.
//
//   node tools/sandbox/sandbox.mjs --scenario FILE|NAME [--port-base N] [--idle-limit SECONDS]
//        [--endpoints-file PATH] [--detach] [--watch-pid PID]
//
// Prints two lines: ZT_LOOPBACK_ENDPOINTS=... (the services, in the form the program takes) and
// ZT_SANDBOX_CONTROL=... (the /_sandbox/ control routes); --endpoints-file writes the same lines
// to a file once every port listens, and removes it at the end. Port base 0 (the default) takes
// free ports; otherwise home, WhatsOnChain, 1Sat, ARC and control take the base and the four
// ports after it. The sandbox ends when its standard input closes (unless --detach), when the
// process --watch-pid names is gone, after --idle-limit seconds without a request (600 by
// default, 0 never), on SIGINT/SIGTERM, or on POST /_sandbox/shutdown.
import { renameSync, rmSync, writeFileSync } from 'node:fs'
import { parseArgs } from 'node:util'
import { startSandbox } from './lib/sandbox.mjs'

const DEFAULT_IDLE_S = 600

function usage (message) {
  process.stderr.write(`sandbox: ${message}\nusage: sandbox.mjs --scenario FILE|NAME [--port-base N] ` +
    '[--idle-limit SECONDS] [--endpoints-file PATH] [--detach] [--watch-pid PID]\n')
  process.exit(2)
}

function readOptions () {
  let values
  try {
    ({ values } = parseArgs({
      options: {
        scenario: { type: 'string' },
        'port-base': { type: 'string', default: '0' },
        'idle-limit': { type: 'string', default: String(DEFAULT_IDLE_S) },
        'endpoints-file': { type: 'string' },
        detach: { type: 'boolean', default: false },
        'watch-pid': { type: 'string' }
      }
    }))
  } catch (err) {
    usage(err.message)
  }
  if (!values.scenario) usage('--scenario is required')
  const number = (name) => {
    if (!/^\d+$/.test(values[name])) usage(`--${name} takes a non-negative integer`)
    return Number(values[name])
  }
  const portBase = number('port-base')
  if (portBase > 65535 - 4) usage('--port-base leaves no room for five ports')
  return {
    scenario: values.scenario,
    portBase,
    idleLimitMs: number('idle-limit') * 1000,
    endpointsFile: values['endpoints-file'],
    detach: values.detach,
    watchPid: values['watch-pid'] === undefined ? 0 : number('watch-pid')
  }
}

function writeAtomically (file, content) {
  const temporary = `${file}.${process.pid}.tmp`
  writeFileSync(temporary, content)
  renameSync(temporary, file)
}

function watchParent (pid, stop) {
  const timer = setInterval(() => {
    try {
      process.kill(pid, 0)
    } catch (err) {
      if (err.code === 'ESRCH') stop()
    }
  }, 1000)
  timer.unref()
}

async function main () {
  const options = readOptions()
  let running
  try {
    running = await startSandbox(options)
  } catch (err) {
    process.stderr.write(`sandbox: ${err.message}\n`)
    process.exit(1)
  }
  const lines = `ZT_LOOPBACK_ENDPOINTS=${running.endpoints}\nZT_SANDBOX_CONTROL=${running.control}\n`
  if (options.endpointsFile) writeAtomically(options.endpointsFile, lines)
  process.stdout.write(lines)
  const stop = () => running.stop()
  process.on('SIGINT', stop)
  process.on('SIGTERM', stop)
  if (!options.detach) {
    process.stdin.on('end', stop)
    process.stdin.on('close', stop)
    process.stdin.on('error', stop)
    process.stdin.resume()
  }
  if (options.watchPid > 0) watchParent(options.watchPid, stop)
  await running.closed
  if (options.endpointsFile) rmSync(options.endpointsFile, { force: true })
  process.exit(0)
}

main()
