import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { demoFolderFiles, writeDemoFolder } from '../demo_folder.mjs'
import { readScenario } from '../lib/scenario.mjs'
import { openSandbox } from '../testkit/helpers.mjs'

test('the demo folder registers the scenario\'s own wallet', () => {
  const scenario = readScenario('demo')
  const dir = mkdtempSync(join(tmpdir(), 'zt-demo-'))
  try {
    writeDemoFolder(scenario, dir)
    const registry = readFileSync(join(dir, 'Orvanet', 'wallets.json'), 'utf8')
    assert.match(registry, /\r\n$/)
    assert.doesNotMatch(registry.replaceAll('\r\n', ''), /\n/)
    assert.deepEqual(JSON.parse(registry), { wallets: [{ id: 'demo', name: 'Demo wallet' }] })
    const wallet = JSON.parse(readFileSync(join(dir, 'Orvanet', 'wallets', 'demo', 'wallet.json'), 'utf8'))
    assert.equal(wallet.mnemonic, scenario.wallets.find(w => w.name === 'demo').mnemonic)
    assert.equal(wallet.version, 2)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
})

test('a scenario must mark exactly one wallet', () => {
  assert.throws(() => demoFolderFiles({ name: 'x', wallets: [{ name: 'a' }] }), /exactly one/)
})

test('the demo scenario seeds two sellers\' listings and funds the own wallet', async () => {
  const box = await openSandbox('demo')
  try {
    const info = box.info
    const types = info.book.posts.map(p => p.type)
    assert.deepEqual(types, ['tv_list', 'tv_list', 'tv_list', 'tv_list', 'tv_list', 'tv_buy'])
    for (const seller of ['sally', 'bruno']) {
      assert.equal(info.wallets.find(w => w.name === seller).pictures.flatMap(p => p.origins).length, 2)
    }
    assert.equal(info.tokens[0].sym, 'SLY')
    const own = info.wallets.find(w => w.name === 'demo')
    assert.equal(own.coins[0].satoshis.reduce((a, b) => a + b, 0), 438000)
  } finally {
    await box.close()
  }
})

test('a named wallet is written in place of the marked one', () => {
  const scenario = { name: 'x', wallets: [{ name: 'a', mnemonic: 'm a', demo_folder: true }, { name: 'b', mnemonic: 'm b' }] }
  assert.match(demoFolderFiles(scenario, 'b')['Orvanet/wallets/demo/wallet.json'], /"m b"/)
  assert.throws(() => demoFolderFiles(scenario, 'c'), /no wallet c/)
})

test('a published wallet carries its handle as its paymail name; others carry none', () => {
  const scenario = { name: 'x', wallets: [{ name: 'a', mnemonic: 'm a', handle: 'Ann', published: true },
    { name: 'b', mnemonic: 'm b', handle: 'bob' }] }
  const wallet = name => JSON.parse(demoFolderFiles(scenario, name)['Orvanet/wallets/demo/wallet.json'])
  assert.equal(wallet('a').paymail, 'ann')
  assert.equal(wallet('b').paymail, undefined)
})
