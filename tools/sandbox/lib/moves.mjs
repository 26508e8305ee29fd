// Moves that the sandbox makes on its own, outside any wallet: an output handed to another
// address as its owner would send it. An inscription keeps its origin (one satoshi into one
// 1-sat output); a token output passes its whole amount on with a transfer inscription. Like
// the scenario seeds, these transactions are not signed and not judged; every service sees them
// at once unless a lag holds it back.
import { addRecord } from './chain.mjs'
import { outKey } from './ordinals.mjs'
import { hashFromAddress, inscriptionScript, p2pkhScript } from './script_bytes.mjs'
import { buildTx } from './txcodec.mjs'

function parseKey (key) {
  const m = /^([0-9a-fA-F]{64})[_:](\d+)$/.exec(String(key))
  return m ? { txid: m[1].toLowerCase(), vout: Number(m[2]) } : null
}

function movedOutput (chain, key, output, to) {
  const lot = chain.tokens.get(key)
  if (!lot) return { satoshis: output.satoshis, script: p2pkhScript(to) }
  const body = Buffer.from(JSON.stringify({ p: 'bsv-20', op: 'transfer', id: lot.id, amt: String(lot.amt) }), 'utf8')
  return { satoshis: 1, script: inscriptionScript(to, 'application/bsv-20', body) }
}

// Sends the unspent output at key ("txid_vout") to the address; {txid, outpoint} of the new
// output, or {error} when the output is unknown or already spent.
export function sendAway (chain, key, to, now) {
  const at = parseKey(key)
  const output = at && chain.txs.get(at.txid)?.outputs[at.vout]
  if (!output) return { error: `no output ${key}` }
  const from = outKey(at.txid, at.vout)
  if (chain.spends.has(from)) return { error: `output ${key} is spent` }
  if (!hashFromAddress(String(to))) return { error: `bad address ${to}` }
  const built = buildTx([{ txid: at.txid, vout: at.vout }], [movedOutput(chain, from, output, to)])
  addRecord(chain, built, { service: 'seed', seed: true, now })
  return { txid: built.txid, outpoint: outKey(built.txid, 0) }
}
