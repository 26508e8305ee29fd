// BSV-20 v2 (BSV-21) tokens, enough to catch a wrong trade: a deploy+mint inscription in a
// 1-sat output creates the token whose id is that output (txid_vout) with its whole amount;
// a transfer inscription moves an amount of an id. A transaction's transfers of an id are valid
// only when its inputs of that id cover them all; otherwise none is, and the inputs' tokens of
// that id burn. Input tokens that no valid transfer takes burn as well.
import { parseEnvelope } from './script_bytes.mjs'
import { outKey } from './ordinals.mjs'

const ID_PATTERN = /^[0-9a-f]{64}_\d+$/
const DIGITS = /^\d+$/

function readJson (body) {
  try {
    const json = JSON.parse(body.toString('utf8'))
    return json && typeof json === 'object' && !Array.isArray(json) ? json : null
  } catch {
    return null
  }
}

// {op, id, amt (BigInt), json} of a BSV-20 v2 inscription in the script, or null.
export function parseTokenInscription (script) {
  const envelope = parseEnvelope(script)
  if (!envelope) return null
  const json = readJson(envelope.body)
  if (!json || json.p !== 'bsv-20' || typeof json.amt !== 'string' || !DIGITS.test(json.amt)) return null
  const amt = BigInt(json.amt)
  if (json.op === 'deploy+mint') {
    if (amt <= 0n) return null
    if (json.dec !== undefined && !(typeof json.dec === 'string' && DIGITS.test(json.dec) && Number(json.dec) <= 18)) {
      return null
    }
    return { op: 'deploy+mint', amt, json }
  }
  if (json.op === 'transfer' && typeof json.id === 'string' && ID_PATTERN.test(json.id)) {
    return { op: 'transfer', id: json.id, amt, json }
  }
  return null
}

function inputTotals (chain, record) {
  const totals = new Map()
  for (const input of record.inputs) {
    const lot = chain.tokens.get(outKey(input.txid, input.vout))
    if (lot) totals.set(lot.id, (totals.get(lot.id) ?? 0n) + lot.amt)
  }
  return totals
}

function deploy (chain, record, vout, token) {
  const id = outKey(record.txid, vout)
  const { sym, dec, icon } = token.json
  chain.tokenInfo.set(id, {
    id,
    txid: record.txid,
    vout,
    sym: typeof sym === 'string' ? sym : '',
    dec: typeof dec === 'string' ? dec : '0',
    icon: typeof icon === 'string' ? icon : '',
    max: token.amt
  })
  chain.tokens.set(id, { id, amt: token.amt })
}

function outputTransfers (chain, record) {
  const transfers = new Map()  // id -> [{vout, amt}]
  record.outputs.forEach((output, vout) => {
    if (output.satoshis !== 1) return
    const token = parseTokenInscription(output.script)
    if (!token) return
    if (token.op === 'deploy+mint') return deploy(chain, record, vout, token)
    if (!transfers.has(token.id)) transfers.set(token.id, [])
    transfers.get(token.id).push({ vout, amt: token.amt })
  })
  return transfers
}

function burnTokens (chain, record, id, amt, reason) {
  if (amt > 0n) chain.burnedTokens.push({ id, amt, txid: record.txid, reason })
}

// Settles the record's token inputs against its transfers, id by id.
export function indexTokens (chain, record) {
  const totals = inputTotals(chain, record)
  const transfers = outputTransfers(chain, record)
  const ids = new Set([...totals.keys(), ...transfers.keys()])
  for (const id of ids) {
    const have = totals.get(id) ?? 0n
    const moves = transfers.get(id) ?? []
    const want = moves.reduce((sum, m) => sum + m.amt, 0n)
    if (moves.length === 0) {
      burnTokens(chain, record, id, have, 'spent without a transfer')
    } else if (have >= want) {
      for (const m of moves) chain.tokens.set(outKey(record.txid, m.vout), { id, amt: m.amt })
      burnTokens(chain, record, id, have - want, 'left over after the transfers')
    } else {
      chain.invalidTransfers.push({ id, txid: record.txid, wanted: want, had: have })
      burnTokens(chain, record, id, have, 'transfers above the inputs')
    }
  }
}
