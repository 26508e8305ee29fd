#!/usr/bin/env node
// Writes a data folder in which the program finds the scenario's own wallet registered, as
// Kelvo would leave it: <DIR>/Orvanet/wallets.json naming one wallet and its plain wallet
// file. The program binds the only registered wallet at start-up, so no Kelvo is needed.
// The wallet is the one named WALLET, else the scenario's one marked "demo_folder": true. A
// wallet marked "published": true carries its handle as the paymail name Kelvo keeps once the
// name is published.
//
//   node tools/sandbox/demo_folder.mjs SCENARIO DIR [WALLET]
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { readScenario } from './lib/scenario.mjs'

export const DEMO_WALLET_ID = 'demo'

// The files as {relative path: text}; Kelvo writes its registry with CR LF line ends.
export function demoFolderFiles (scenario, walletName) {
  const wallets = scenario.wallets ?? []
  const own = walletName ? wallets.filter(w => w.name === walletName) : wallets.filter(w => w.demo_folder === true)
  if (own.length !== 1) {
    throw new Error(walletName ? `scenario ${scenario.name} has no wallet ${walletName}`
      : `scenario ${scenario.name} must mark exactly one wallet "demo_folder"`)
  }
  const registry = JSON.stringify({ wallets: [{ id: DEMO_WALLET_ID, name: 'Demo wallet' }] }, null, 2)
  const fields = { mnemonic: own[0].mnemonic, version: 2, recv: [0, 0, 0, 0, 0, 0] }
  if (own[0].published === true && own[0].handle) fields.paymail = String(own[0].handle).toLowerCase()
  const wallet = JSON.stringify(fields, null, 2)
  return {
    'Orvanet/wallets.json': registry.replaceAll('\n', '\r\n') + '\r\n',
    [`Orvanet/wallets/${DEMO_WALLET_ID}/wallet.json`]: wallet
  }
}

export function writeDemoFolder (scenario, dir, walletName) {
  for (const [rel, text] of Object.entries(demoFolderFiles(scenario, walletName))) {
    const path = join(dir, ...rel.split('/'))
    mkdirSync(join(path, '..'), { recursive: true })
    writeFileSync(path, text)
  }
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const [scenario, dir, walletName] = process.argv.slice(2)
  if (!scenario || !dir) {
    process.stderr.write('usage: demo_folder.mjs SCENARIO DIR [WALLET]\n')
    process.exit(2)
  }
  try {
    writeDemoFolder(readScenario(scenario), dir, walletName)
  } catch (err) {
    process.stderr.write(`demo_folder: ${err.message}\n`)
    process.exit(1)
  }
}
