// The sandbox network's state: every transaction with the block that holds it (none while in
// the mempool), which output each spends, the 1Sat origins and tokens, and which service sees
// which transaction. Services see a transaction at once when it reaches them, another service
// after its lag (or only once released); a mined transaction is seen everywhere.
import { WORDS, policyRefusal, scriptRefusal } from './judge.mjs'
import { indexOrigins, outKey } from './ordinals.mjs'
import { indexTokens } from './tokens.mjs'
import { scriptAddress } from './script_bytes.mjs'
import { parseTxHex, sha256d, txShape } from './txcodec.mjs'

export const SERVICES = ['woc', 'onesat', 'arc', 'home']
export const DEFAULT_FEE_RATE = 100  // satoshis per 1000 bytes

export function newChain ({ feeRate = DEFAULT_FEE_RATE, startHeight = 800000 } = {}) {
  return {
    txs: new Map(),           // txid -> record
    spends: new Map(),        // "txid_vout" -> spender txid
    byAddress: new Map(),     // address -> Set of txids paying it or spending from it
    origins: new Map(),       // "txid_vout" of an output -> the origin its satoshi carries
    originInfo: new Map(),    // origin -> {origin, txid, vout, num, type, body, data}
    burnedOrigins: [],
    tokens: new Map(),        // "txid_vout" of an output -> {id, amt (BigInt)}
    tokenInfo: new Map(),     // id -> {id, txid, vout, sym, dec, icon, max}
    burnedTokens: [],
    invalidTransfers: [],
    blocks: [],               // {height, hash, time, txids}
    refused: [],              // {txid, service, reason, at}
    lag: Object.fromEntries(SERVICES.map(s => [s, { ms: 0, hold: false, own: false }])),
    feeRate,
    startHeight,
    nextOriginNum: 0
  }
}

export function tipHeight (chain) {
  return chain.startHeight + chain.blocks.length - 1
}

// True when the service sees the record at time now (milliseconds).
export function sees (record, service, now) {
  return record.height !== null || record.visibleAt[service] <= now
}

// A lag with "own" set also holds back what the service took itself, as a broadcaster whose
// readers sit behind a slow index does.
function visibility (chain, service, now) {
  const at = {}
  for (const s of SERVICES) {
    const lag = chain.lag[s]
    at[s] = s === service && !lag.own ? now : lag.hold ? Infinity : now + lag.ms
  }
  return at
}

function noteAddress (chain, address, txid) {
  if (!address) return
  if (!chain.byAddress.has(address)) chain.byAddress.set(address, new Set())
  chain.byAddress.get(address).add(txid)
}

// Adds a transaction that passed (or, for seeds, needs no) judging: marks what it spends and
// moves origins and tokens. Inputs from outside the sandbox (seed funding) are left alone.
export function addRecord (chain, parsed, { service, seed = false, now }) {
  const shape = txShape(parsed.tx)
  const record = {
    txid: parsed.txid,
    bytes: parsed.bytes,
    tx: parsed.tx,
    inputs: shape.inputs,
    outputs: shape.outputs.map(o => ({ ...o, address: scriptAddress(o.script) })),
    height: null,
    blockHash: null,
    blockTime: null,
    service,
    seed,
    acceptedAt: now,
    visibleAt: visibility(chain, service, now)
  }
  chain.txs.set(record.txid, record)
  for (const input of record.inputs) {
    const source = chain.txs.get(input.txid)?.outputs[input.vout]
    if (!source) continue
    chain.spends.set(outKey(input.txid, input.vout), record.txid)
    noteAddress(chain, source.address, record.txid)
  }
  for (const output of record.outputs) noteAddress(chain, output.address, record.txid)
  indexOrigins(chain, record)
  indexTokens(chain, record)
  return record
}

function refuse (chain, txid, service, reason, now) {
  chain.refused.push({ txid, service, reason, at: now })
  return { ok: false, txid, reason }
}

// The spent outputs in input order, or the refusal when one is unknown to the service or spent.
function findSources (chain, tx, service, now) {
  const sources = []
  const seen = new Set()
  for (const input of tx.inputs) {
    const key = outKey(input.sourceTXID, input.sourceOutputIndex)
    if (seen.has(key)) return { reason: WORDS.duplicateInputs }
    seen.add(key)
    const parent = chain.txs.get(input.sourceTXID)
    const output = parent?.outputs[input.sourceOutputIndex]
    if (!output || !sees(parent, service, now)) return { reason: WORDS.missingInputs }
    const spender = chain.spends.get(key)
    if (spender) return { reason: chain.txs.get(spender).height !== null ? WORDS.missingInputs : WORDS.conflict }
    sources.push(output)
  }
  return { sources }
}

// Judges raw hex that reached a service. {ok: true, txid} when taken (or when the network had it
// and this service had not seen it yet); {ok: false, txid, reason} otherwise, with nothing changed.
export function submitTx (chain, hex, service, now) {
  const parsed = parseTxHex(hex)
  if (!parsed) return refuse(chain, null, service, WORDS.decode, now)
  const { tx, txid } = parsed
  const known = chain.txs.get(txid)
  if (known) {
    if (sees(known, service, now)) return refuse(chain, txid, service, WORDS.known, now)
    known.visibleAt[service] = now
    return { ok: true, txid }
  }
  if (tx.inputs.length === 0) return refuse(chain, txid, service, WORDS.noInputs, now)
  const { sources, reason } = findSources(chain, tx, service, now)
  if (reason) return refuse(chain, txid, service, reason, now)
  const why = policyRefusal(tx, parsed.bytes.length, sources, chain.feeRate) ?? scriptRefusal(tx, sources)
  if (why) return refuse(chain, txid, service, why, now)
  addRecord(chain, parsed, { service, now })
  return { ok: true, txid }
}

// Mines the mempool into one new block (also when empty); returns the block.
export function mineBlock (chain, now) {
  const height = tipHeight(chain) + 1
  const txids = [...chain.txs.values()].filter(r => r.height === null).map(r => r.txid)
  const hash = Buffer.from(sha256d(Buffer.from(`${height}:${txids.join(',')}:${chain.blocks.at(-1)?.hash ?? ''}`)))
    .reverse().toString('hex')
  const block = { height, hash, time: Math.floor(now / 1000), txids }
  for (const txid of txids) {
    const record = chain.txs.get(txid)
    record.height = height
    record.blockHash = hash
    record.blockTime = block.time
  }
  chain.blocks.push(block)
  return block
}

// Lets the service see every transaction held back from it.
export function release (chain, service, now) {
  for (const record of chain.txs.values()) {
    if (record.visibleAt[service] > now) record.visibleAt[service] = now
  }
}

// Outputs of the address as the service sees them: unspent, or spent only by an unconfirmed
// transaction (spentInMempool). Each {txid, vout, satoshis, script, height (0 unconfirmed),
// spentInMempool}.
export function addressOutputs (chain, address, service, now) {
  const list = []
  for (const txid of chain.byAddress.get(address) ?? []) {
    const record = chain.txs.get(txid)
    if (!sees(record, service, now)) continue
    record.outputs.forEach((output, vout) => {
      if (output.address !== address) return
      const spender = chain.txs.get(chain.spends.get(outKey(txid, vout)))
      const spentSeen = spender && sees(spender, service, now)
      if (spentSeen && spender.height !== null) return
      list.push({
        txid, vout, satoshis: output.satoshis, script: output.script, height: record.height ?? 0,
        spentInMempool: Boolean(spentSeen)
      })
    })
  }
  return list.sort((a, b) => (a.height || Infinity) - (b.height || Infinity) ||
    a.txid.localeCompare(b.txid) || a.vout - b.vout)
}

// Transactions touching the address that the service sees, oldest first: {txid, height}.
export function addressHistory (chain, address, service, now) {
  const list = []
  for (const txid of chain.byAddress.get(address) ?? []) {
    const record = chain.txs.get(txid)
    if (sees(record, service, now)) list.push({ txid, height: record.height ?? 0, at: record.acceptedAt })
  }
  return list.sort((a, b) => (a.height || Infinity) - (b.height || Infinity) || a.at - b.at)
}

// The record of the transaction when the service sees it, else null.
export function seenTx (chain, txid, service, now) {
  const record = chain.txs.get(String(txid).toLowerCase())
  return record && sees(record, service, now) ? record : null
}

// The txid of the transaction that spends the output, when the service sees it; else null.
export function seenSpender (chain, txid, vout, service, now) {
  const spender = chain.txs.get(chain.spends.get(outKey(txid, vout)))
  return spender && sees(spender, service, now) ? spender.txid : null
}
