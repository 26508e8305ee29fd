// The command line and CTest's fixture: endpoints printed and written, and every way the
// sandbox ends (its input closing, its idle limit, the fixture's stop).
import assert from 'node:assert/strict'
import { execFile, spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { describe, it } from 'node:test'
import { startSandbox } from '../lib/sandbox.mjs'

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..')
const AT = 'http://127\\.0\\.0\\.1:\\d+'
const ENDPOINTS = new RegExp(`^ZT_LOOPBACK_ENDPOINTS=home=${AT},woc=${AT}/v1/bsv/main,onesat=${AT},arc=${AT},` +
  `product=${AT}/tovani/version\\.txt\nZT_SANDBOX_CONTROL=${AT}\n$`)

function endpointsOf (text) {
  const line = /^ZT_LOOPBACK_ENDPOINTS=(.*)$/m.exec(text)[1]
  return Object.fromEntries(line.split(',').map(item => item.split('=')))
}

function exitOf (child) {
  return new Promise(resolve => child.on('exit', code => resolve(code)))
}

function firstLines (child, count) {
  return new Promise((resolve, reject) => {
    let text = ''
    child.stdout.on('data', chunk => {
      text += chunk
      if (text.split('\n').length > count) resolve(text)
    })
    child.on('exit', code => reject(new Error(`exited ${code} before printing`)))
  })
}

describe('command line', () => {
  it('prints its endpoints and ends when its input closes', async () => {
    const args = [join(ROOT, 'sandbox.mjs'), '--scenario', 'basic']
    const child = spawn(process.execPath, args, { stdio: ['pipe', 'pipe', 'inherit'] })
    const exited = exitOf(child)
    const printed = await firstLines(child, 2)
    assert.match(printed, ENDPOINTS)
    const info = await fetch(`${endpointsOf(printed).woc}/chain/info`)
    assert.equal((await info.json()).blocks, 800000)
    child.stdin.end()
    assert.equal(await exited, 0)
  })

  it('ends after its idle limit', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zt-sandbox-'))
    const file = join(dir, 'endpoints.env')
    const args = [join(ROOT, 'sandbox.mjs'), '--scenario', 'basic', '--detach', '--idle-limit', '1',
      '--endpoints-file', file]
    const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] })
    await firstLines(child, 2)
    const listening = Date.now()
    assert.match(readFileSync(file, 'utf8'), ENDPOINTS)
    assert.equal(await exitOf(child), 0)
    assert.ok(Date.now() - listening < 3000)
    assert.equal(existsSync(file), false)
    rmSync(dir, { recursive: true, force: true })
  })

  it('listens at the port base: home, WhatsOnChain, 1Sat, ARC, control', async () => {
    let running = null
    for (let attempt = 0; running === null && attempt < 8; attempt++) {
      const base = 20000 + Math.floor(Math.random() * 40000)
      running = await startSandbox({ scenario: 'basic', portBase: base }).catch(() => null)
      if (running) assert.deepEqual(Object.values(running.ports), [0, 1, 2, 3, 4].map(i => base + i))
    }
    assert.ok(running, 'no free run of five ports found')
    assert.deepEqual(Object.keys(running.ports), ['home', 'woc', 'onesat', 'arc', 'control'])
    assert.equal((await fetch(`${endpointsOf(`ZT_LOOPBACK_ENDPOINTS=${running.endpoints}`).woc}/chain/info`)).status, 200)
    await running.stop()
  })

  it('refuses a missing scenario', async () => {
    const run = promisify(execFile)(process.execPath, [join(ROOT, 'sandbox.mjs'), '--scenario', 'no_such_scenario'])
    await assert.rejects(run, err => err.code === 1 && /no scenario file/.test(err.stderr))
  })

  it('starts and stops as the CTest fixture', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zt-fixture-'))
    const fixture = (...args) => promisify(execFile)(process.execPath, [join(ROOT, 'fixture.mjs'), ...args])
    const started = await fixture('start', dir)
    assert.match(started.stdout, ENDPOINTS)
    const control = /^ZT_SANDBOX_CONTROL=(\S+)$/m.exec(started.stdout)[1]
    assert.equal((await fetch(`${control}/_sandbox/scenario`)).status, 200)
    await fixture('stop', dir)
    assert.equal(existsSync(join(dir, 'endpoints.env')), false)
    await assert.rejects(fetch(`${control}/_sandbox/scenario`))
    rmSync(dir, { recursive: true, force: true })
  })
})
