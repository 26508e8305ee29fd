// The state dump: the network's own view (every accepted transaction, whatever the services
// see yet), for tests to judge where satoshis, origins and tokens ended up.
import { tipHeight } from './chain.mjs'

function unspentByAddress (chain) {
  const utxos = {}
  for (const record of chain.txs.values()) {
    record.outputs.forEach((output, vout) => {
      if (!output.address || chain.spends.has(`${record.txid}_${vout}`)) return
      if (!utxos[output.address]) utxos[output.address] = []
      utxos[output.address].push({ txid: record.txid, vout, satoshis: output.satoshis, height: record.height ?? 0 })
    })
  }
  return utxos
}

function outputAt (chain, key) {
  const [txid, vout] = key.split('_')
  return chain.txs.get(txid).outputs[Number(vout)]
}

// Each origin with the output its satoshi sits in now (null once burned) and that output's owner.
function originPlaces (chain) {
  const latest = new Map()
  for (const [key, origin] of chain.origins) latest.set(origin, key)
  const burned = new Set(chain.burnedOrigins.map(b => b.origin))
  return [...latest].map(([origin, key]) => {
    const info = chain.originInfo.get(origin)
    const gone = burned.has(origin)
    return {
      origin,
      num: info.num,
      type: info.type,
      outpoint: gone ? null : key,
      owner: gone ? null : outputAt(chain, key).address,
      spent: chain.spends.has(key),
      burned: gone
    }
  })
}

function tokenBalances (chain) {
  const balances = {}
  for (const [key, lot] of chain.tokens) {
    if (chain.spends.has(key)) continue
    const owner = outputAt(chain, key).address ?? ''
    balances[owner] ??= {}
    balances[owner][lot.id] = String(BigInt(balances[owner][lot.id] ?? 0) + lot.amt)
  }
  return balances
}

// What the accepted transactions (seeds aside) left for the miners: their inputs less their outputs.
function minerFees (chain) {
  let total = 0
  for (const record of chain.txs.values()) {
    if (record.seed) continue
    const sources = record.inputs.map(i => chain.txs.get(i.txid)?.outputs[i.vout]?.satoshis ?? 0)
    total += sources.reduce((a, b) => a + b, 0) - record.outputs.reduce((a, o) => a + o.satoshis, 0)
  }
  return total
}

export function stateDump (chain) {
  const records = [...chain.txs.values()]
  return {
    height: tipHeight(chain),
    fee_rate: chain.feeRate,
    mempool: records.filter(r => r.height === null).map(r => r.txid),
    utxos: unspentByAddress(chain),
    origins: originPlaces(chain),
    burned_origins: chain.burnedOrigins,
    tokens: tokenBalances(chain),
    token_ids: [...chain.tokenInfo.values()].map(t => ({ id: t.id, sym: t.sym, dec: t.dec, max: String(t.max) })),
    burned_tokens: chain.burnedTokens.map(b => ({ ...b, amt: String(b.amt) })),
    invalid_transfers: chain.invalidTransfers.map(t => ({ ...t, wanted: String(t.wanted), had: String(t.had) })),
    accepted: records.map(r => ({ txid: r.txid, service: r.service, height: r.height ?? 0, seed: r.seed })),
    miner_fees: minerFees(chain),
    refused: chain.refused.map(r => ({ txid: r.txid, service: r.service, reason: r.reason }))
  }
}
