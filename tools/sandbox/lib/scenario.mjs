// Scenarios: the wallets (fixed test mnemonics, coins at derivation paths, identity handles),
// pictures (1-sat inscriptions with optional MAP data) and tokens (a deploy+mint and its lots)
// that a fresh sandbox chain starts with. Every seed is a real transaction: serialised bytes
// whose hash is its txid. Their funding inputs name made-up outpoints that the chain does not
// hold, and the seeds are mined in the chain's first block.
import { createHash } from 'node:crypto'
import { existsSync, readFileSync } from 'node:fs'
import { dirname, isAbsolute, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { seedBook } from './book.mjs'
import { addRecord, mineBlock, newChain } from './chain.mjs'
import { deriveKey } from './keys.mjs'
import { sendAway } from './moves.mjs'
import { outKey } from './ordinals.mjs'
import { inscriptionScript, p2pkhScript } from './script_bytes.mjs'
import { buildTx } from './txcodec.mjs'

export const SCENARIO_DIR = join(dirname(fileURLToPath(import.meta.url)), '..', 'scenarios')
export const IDENTITY_PATH = "m/44'/236'/100'/0/0"

// A scenario file: a path, or a bare name of a file in the scenarios folder.
export function scenarioFile (nameOrPath) {
  const text = String(nameOrPath)
  if (/^[A-Za-z0-9_-]+$/.test(text)) return join(SCENARIO_DIR, `${text}.json`)
  return isAbsolute(text) ? text : resolve(text)
}

export function readScenario (nameOrPath) {
  const file = scenarioFile(nameOrPath)
  if (!existsSync(file)) throw new Error(`no scenario file ${file}`)
  return JSON.parse(readFileSync(file, 'utf8'))
}

function faucetInput (seeds) {
  const txid = createHash('sha256').update(`sandbox faucet ${seeds.faucet++}`).digest('hex')
  return { txid, vout: 0 }
}

function seed (chain, seeds, inputs, outputs) {
  const built = buildTx(inputs, outputs)
  addRecord(chain, built, { service: 'seed', seed: true, now: seeds.now })
  return built.txid
}

function pictureBody (picture, index) {
  if (picture.base64 !== undefined) return Buffer.from(picture.base64, 'base64')
  const text = String(picture.text ?? '')
  return Buffer.from((picture.count ?? 1) > 1 ? `${text} ${index + 1}` : text, 'utf8')
}

function seedCoins (chain, seeds, wallet, info) {
  const outputs = []
  for (const coin of wallet.coins ?? []) {
    const { address } = deriveKey(wallet.mnemonic, coin.path)
    const amounts = [].concat(coin.satoshis)
    for (const satoshis of amounts) outputs.push({ satoshis, script: p2pkhScript(address) })
    info.coins.push({ path: coin.path, address, satoshis: amounts })
  }
  if (outputs.length === 0) return
  const txid = seed(chain, seeds, [faucetInput(seeds)], outputs)
  let vout = 0
  for (const coin of info.coins) coin.outpoints = coin.satoshis.map(() => outKey(txid, vout++))
}

function seedPictures (chain, seeds, wallet, info) {
  for (const picture of wallet.pictures ?? []) {
    const { address } = deriveKey(wallet.mnemonic, picture.path)
    const type = picture.type ?? (picture.base64 !== undefined ? 'image/png' : 'text/plain;charset=utf-8')
    const outputs = Array.from({ length: picture.count ?? 1 }, (_, i) =>
      ({ satoshis: 1, script: inscriptionScript(address, type, pictureBody(picture, i), picture.map, picture.order) }))
    const txid = seed(chain, seeds, [faucetInput(seeds)], outputs)
    info.pictures.push({ path: picture.path, address, origins: outputs.map((_, i) => outKey(txid, i)) })
  }
}

function walletNamed (scenario, name) {
  const wallet = (scenario.wallets ?? []).find(w => w.name === name)
  if (!wallet) throw new Error(`token lot for an unknown wallet ${name}`)
  return wallet
}

function tokenBody (fields) {
  return Buffer.from(JSON.stringify({ p: 'bsv-20', ...fields }), 'utf8')
}

function tokenOutput (address, fields, order) {
  return { satoshis: 1, script: inscriptionScript(address, 'application/bsv-20', tokenBody(fields), undefined, order) }
}

// A made-up token id that no deploy on the chain names.
function foreignTokenId (seeds) {
  return `${createHash('sha256').update(`foreign token ${seeds.faucet++}`).digest('hex')}_0`
}

// The first lot moved on `hops` times, each hop one transaction whose output 0 carries the whole
// lot to the same address (and, with foreign set, an output 1 of another token id there too);
// the outpoints in hop order, the last one unspent.
function seedHops (chain, seeds, token, id, lot, first) {
  const hops = token.hops ?? {}
  const outpoints = []
  let previous = first
  for (let h = 0; h < (hops.count ?? 0); h++) {
    const outputs = [tokenOutput(lot.address, { op: 'transfer', id, amt: String(lot.amt) }, token.order)]
    if (hops.foreign) {
      outputs.push(tokenOutput(lot.address, { op: 'transfer', id: foreignTokenId(seeds), amt: '7' }, token.order))
    }
    const [txid, vout] = previous.split('_')
    const hopTxid = seed(chain, seeds, [{ txid, vout: Number(vout) }, faucetInput(seeds)], outputs)
    previous = outKey(hopTxid, 0)
    outpoints.push(previous)
  }
  return outpoints
}

// A token's icon as the deploy names it: "$origin:wallet:i" is that wallet's i-th picture origin
// (seeded before any token), anything else stays as written.
function iconOf (icon, info) {
  const origin = /^\$origin:([^:]+):(\d+)$/.exec(icon)
  if (!origin) return icon
  const wallet = info.wallets.find(w => w.name === origin[1])
  const found = wallet?.pictures.flatMap(p => p.origins)[Number(origin[2])]
  if (!found) throw new Error(`token icon names no picture: ${icon}`)
  return found
}

// The deploy+mint to its owner, then one transfer that hands out the lots; what the lots leave
// goes back to the owner, so nothing burns. With keep_deploy the owner keeps the deploy output
// whole, as the deployer's own wallet holds it before any transfer.
function seedToken (chain, seeds, scenario, token, info) {
  const owner = walletNamed(scenario, token.wallet)
  const ownerAddress = deriveKey(owner.mnemonic, token.path).address
  const deployFields = { op: 'deploy+mint', sym: token.sym, amt: String(token.amt), dec: String(token.dec ?? '0') }
  if (token.icon) deployFields.icon = iconOf(token.icon, info)
  const deployTxid = seed(chain, seeds, [faucetInput(seeds)], [tokenOutput(ownerAddress, deployFields, token.order)])
  const id = outKey(deployTxid, 0)
  if (token.keep_deploy === true) {
    const lot = { wallet: token.wallet, path: token.path, address: ownerAddress, amt: String(token.amt), outpoint: id }
    return { sym: token.sym, id, hops: [], lots: [lot] }
  }
  const lots = (token.lots ?? []).map(lot => ({
    wallet: lot.wallet, path: lot.path, amt: BigInt(lot.amt),
    address: deriveKey(walletNamed(scenario, lot.wallet).mnemonic, lot.path).address
  }))
  const rest = BigInt(token.amt) - lots.reduce((sum, lot) => sum + lot.amt, 0n)
  if (rest < 0n) throw new Error(`token ${token.sym}: lots above the minted amount`)
  if (rest > 0n) lots.push({ wallet: token.wallet, path: token.path, amt: rest, address: ownerAddress })
  const outputs = lots.map(lot => tokenOutput(lot.address, { op: 'transfer', id, amt: String(lot.amt) }, token.order))
  const lotsTxid = seed(chain, seeds, [{ txid: deployTxid, vout: 0 }, faucetInput(seeds)], outputs)
  const hops = lots.length > 0 ? seedHops(chain, seeds, token, id, lots[0], outKey(lotsTxid, 0)) : []
  return {
    sym: token.sym,
    id,
    hops,
    lots: lots.map((lot, vout) => ({
      wallet: lot.wallet, path: lot.path, address: lot.address, amt: String(lot.amt), outpoint: outKey(lotsTxid, vout)
    }))
  }
}

// The record of a certificate entry; "$identity" as subject names the wallet's identity key.
function certificateBody (cert, wallet) {
  const record = {
    protocol: cert.protocol ?? 'OV-Identity',
    type: cert.type ?? 'id_issue',
    kind: cert.kind,
    subject: cert.subject === '$identity' ? deriveKey(wallet.mnemonic, IDENTITY_PATH).pubHex : cert.subject,
    subject_handle: cert.subject_handle
  }
  return Buffer.from(JSON.stringify(record), 'utf8')
}

// Identity certificates: each one transaction with the certificate output (1 sat unless
// "sats" says otherwise) to the wallet's address and a payment to the identity oracle. Those
// with "mined": false are seeded after the first block and stay unconfirmed.
function seedCertificates (chain, seeds, scenario, info, mined) {
  const oracle = scenario.identity_oracle_address
  for (const cert of scenario.certificates ?? []) {
    if ((cert.mined !== false) !== mined) continue
    const wallet = walletNamed(scenario, cert.wallet)
    const { address } = deriveKey(wallet.mnemonic, cert.path)
    const script = inscriptionScript(address, cert.content_type ?? 'application/json', certificateBody(cert, wallet),
      undefined, cert.order, cert.text)
    for (let i = 0; i < (cert.count ?? 1); i++) {
      const outputs = [{ satoshis: cert.sats ?? 1, script }, { satoshis: 1000 + i, script: p2pkhScript(oracle) }]
      const txid = seed(chain, seeds, [faucetInput(seeds)], outputs)
      info.certificates.push({ wallet: cert.wallet, address, txid, vout: 0, mined })
    }
  }
}

function identityOf (wallet, domain) {
  if (!wallet.handle) return null
  const path = wallet.identity_path ?? IDENTITY_PATH
  const key = deriveKey(wallet.mnemonic, path)
  return { handle: String(wallet.handle).toLowerCase(), domain, path, pubkey: key.pubHex, address: key.address }
}

// The outpoint a move names: {picture|coin: wallet, set, index} or {token: sym, lot}.
function movedOutpoint (info, what) {
  if (what.token !== undefined) {
    const lot = info.tokens.find(t => t.sym === what.token)?.lots[what.lot ?? 0]
    if (lot) return lot.outpoint
  }
  const kind = what.picture !== undefined ? 'picture' : 'coin'
  const wallet = info.wallets.find(w => w.name === (what.picture ?? what.coin))
  const set = wallet?.[kind === 'picture' ? 'pictures' : 'coins'][what.set ?? 0]
  const found = set?.[kind === 'picture' ? 'origins' : 'outpoints'][what.index ?? 0]
  if (!found) throw new Error(`a move names nothing: ${JSON.stringify(what)}`)
  return found
}

function moveTarget (scenario, to) {
  if (to.address) return to.address
  return deriveKey(walletNamed(scenario, to.wallet).mnemonic, to.path).address
}

// Outputs handed on after seeding: those with "mined": false after the first block, so they wait
// in the mempool.
function seedMoves (chain, seeds, scenario, info, mined) {
  for (const move of scenario.moves ?? []) {
    if ((move.mined !== false) !== mined) continue
    const from = movedOutpoint(info, move.what)
    const to = moveTarget(scenario, move.to)
    const moved = sendAway(chain, from, to, seeds.now)
    if (moved.error) throw new Error(moved.error)
    info.moves.push({ from, to, txid: moved.txid, outpoint: moved.outpoint, mined })
  }
}

// A new chain holding the scenario's seeds in one mined block, and what the scenario made:
// {chain, info: {name, paymail_domain, wallets: [...], tokens: [...], book: {...}}}.
export function buildScenario (scenario, now = Date.now()) {
  const chain = newChain({ feeRate: scenario.fee_rate, startHeight: scenario.start_height })
  const seeds = { faucet: 0, now }
  const domain = String(scenario.paymail_domain ?? 'orvanet.net').toLowerCase()
  const info = {
    name: scenario.name ?? '', paymail_domain: domain, wallets: [], tokens: [], certificates: [], moves: []
  }
  for (const wallet of scenario.wallets ?? []) {
    const identity = identityOf(wallet, domain)
    const entry = { name: wallet.name, mnemonic: wallet.mnemonic, identity, coins: [], pictures: [] }
    seedCoins(chain, seeds, wallet, entry)
    seedPictures(chain, seeds, wallet, entry)
    info.wallets.push(entry)
  }
  for (const token of scenario.tokens ?? []) info.tokens.push(seedToken(chain, seeds, scenario, token, info))
  seedCertificates(chain, seeds, scenario, info, true)
  seedBook(scenario, info, outputs => seed(chain, seeds, [faucetInput(seeds)], outputs), now)
  seedMoves(chain, seeds, scenario, info, true)
  mineBlock(chain, now)
  seedCertificates(chain, seeds, scenario, info, false)
  seedMoves(chain, seeds, scenario, info, false)
  return { chain, info }
}
