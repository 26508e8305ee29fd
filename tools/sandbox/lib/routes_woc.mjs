// WhatsOnChain, under /v1/bsv/main: address listings, balances and history, transactions in
// the explorer's JSON, hex and bytes, spent outputs, and the raw-transaction broadcast.
import { addressHistory, addressOutputs, seenSpender, seenTx, submitTx, tipHeight } from './chain.mjs'
import { bodyJson, bytes, json, notFound, queryInt, text } from './http_util.mjs'
import { hashFromAddress, p2pkhScript } from './script_bytes.mjs'
import { explorerTxJson } from './txcodec.mjs'

const BASE = '/v1/bsv/main'
const TXS_BATCH_MAX = 20

function item (coin) {
  return { height: coin.height, tx_hash: coin.txid, tx_pos: coin.vout, value: coin.satoshis }
}

function listing (address, result, extra = {}) {
  return { address, script: p2pkhScript(address).toString('hex'), result, error: '', ...extra }
}

function outputsOf (ctx, address) {
  return addressOutputs(ctx.sb.chain, address, ctx.service, ctx.now)
}

function pageToken (offset) {
  return Buffer.from(`offset=${offset}`, 'utf8').toString('base64')
}

// The offset a token names; -1 for a token this service never gave out.
function tokenOffset (token) {
  const m = /^offset=(\d+)$/.exec(Buffer.from(token, 'base64').toString('utf8'))
  return m ? Number(m[1]) : -1
}

function unspentAll (ctx, address) {
  const token = ctx.query.get('token')
  const offset = token === null ? 0 : tokenOffset(token)
  if (offset < 0) return text(400, 'invalid token')
  const size = ctx.sb.config.wocPageSize
  const all = outputsOf(ctx, address)
  const page = all.slice(offset, offset + size).map(coin => ({
    ...item(coin), isSpentInMempoolTx: coin.spentInMempool, status: coin.height > 0 ? 'confirmed' : 'unconfirmed'
  }))
  const extra = offset + size < all.length ? { nextPageToken: pageToken(offset + size) } : {}
  return json(listing(address, page, extra))
}

function confirmedItems (ctx, address) {
  return outputsOf(ctx, address).filter(c => c.height > 0).map(item)
}

function unconfirmedItems (ctx, address) {
  return outputsOf(ctx, address).filter(c => c.height === 0 && !c.spentInMempool).map(item)
}

function history (ctx, address, which) {
  const limit = queryInt(ctx.query, 'limit', 1000)
  let list = addressHistory(ctx.sb.chain, address, ctx.service, ctx.now)
  if (which === 'confirmed') list = list.filter(h => h.height > 0)
  if (which === 'unconfirmed') list = list.filter(h => h.height === 0)
  const result = list.slice(Math.max(0, list.length - limit)).map(h => ({ tx_hash: h.txid, height: h.height }))
  return which === 'all' ? json(result) : json(listing(address, result))
}

export function balanceOf (ctx, address) {
  let confirmed = 0
  let unconfirmed = 0
  for (const coin of outputsOf(ctx, address)) {
    if (coin.height > 0) confirmed += coin.satoshis
    if (coin.height > 0 && coin.spentInMempool) unconfirmed -= coin.satoshis
    if (coin.height === 0 && !coin.spentInMempool) unconfirmed += coin.satoshis
  }
  return { confirmed, unconfirmed }
}

function addressRoute (ctx, [address, rest]) {
  if (!hashFromAddress(address)) return text(400, 'invalid address')
  switch (rest) {
    case 'unspent/all': return unspentAll(ctx, address)
    case 'unspent': return json(confirmedItems(ctx, address))
    case 'confirmed/unspent': return json(listing(address, confirmedItems(ctx, address)))
    case 'unconfirmed/unspent': return json(listing(address, unconfirmedItems(ctx, address)))
    case 'history': return history(ctx, address, 'all')
    case 'confirmed/history': return history(ctx, address, 'confirmed')
    case 'unconfirmed/history': return history(ctx, address, 'unconfirmed')
    case 'balance': return json(balanceOf(ctx, address))
    default: return notFound()
  }
}

function bulkBalance (ctx) {
  const doc = bodyJson(ctx.body)
  if (!doc || !Array.isArray(doc.addresses)) return text(400, 'addresses required')
  return json(doc.addresses.map(address => hashFromAddress(String(address))
    ? { address, balance: balanceOf(ctx, address), error: '' }
    : { address, error: 'invalid address' }))
}

export function txJson (ctx, txid) {
  const record = seenTx(ctx.sb.chain, txid, ctx.service, ctx.now)
  return record ? json(explorerTxJson(record, tipHeight(ctx.sb.chain))) : notFound()
}

function bulkTxs (ctx) {
  const doc = bodyJson(ctx.body)
  if (!doc || !Array.isArray(doc.txids) || doc.txids.length > TXS_BATCH_MAX) return text(400, 'txids required')
  return json(doc.txids.map(txid => {
    const record = seenTx(ctx.sb.chain, txid, ctx.service, ctx.now)
    return record ? explorerTxJson(record, tipHeight(ctx.sb.chain)) : { txid, error: 'unknown' }
  }))
}

function txPart (ctx, [txid, part]) {
  const record = seenTx(ctx.sb.chain, txid, ctx.service, ctx.now)
  if (!record) return notFound()
  if (part === 'hex') return text(200, record.bytes.toString('hex'))
  if (part === 'raw') return bytes(record.bytes)
  return json(explorerTxJson(record, tipHeight(ctx.sb.chain)))
}

function spentRoute (ctx, [txid, n]) {
  const record = seenTx(ctx.sb.chain, txid, ctx.service, ctx.now)
  const vout = Number(n)
  if (!record || vout >= record.outputs.length) return notFound()
  const spender = seenSpender(ctx.sb.chain, record.txid, vout, ctx.service, ctx.now)
  if (!spender) return notFound()
  const vin = ctx.sb.chain.txs.get(spender).inputs.findIndex(i => i.txid === record.txid && i.vout === vout)
  return json({ txid: spender, vin })
}

function broadcast (ctx) {
  const doc = bodyJson(ctx.body)
  if (!doc || typeof doc.txhex !== 'string') return text(400, 'txhex required')
  const result = submitTx(ctx.sb.chain, doc.txhex, ctx.service, ctx.now)
  return result.ok ? json(result.txid) : text(400, result.reason)
}

function chainInfo (ctx) {
  const chain = ctx.sb.chain
  return json({ chain: 'main', blocks: tipHeight(chain), bestblockhash: chain.blocks.at(-1).hash })
}

export function addWocRoutes (router) {
  router.add('GET', new RegExp(`^${BASE}/address/([^/]+)/(.+)$`), addressRoute)
  router.add('POST', new RegExp(`^${BASE}/addresses/balance$`), bulkBalance)
  router.add('POST', new RegExp(`^${BASE}/txs$`), bulkTxs)
  router.add('POST', new RegExp(`^${BASE}/tx/raw$`), broadcast)
  router.add('GET', new RegExp(`^${BASE}/tx/hash/([0-9a-fA-F]{64})$`), (ctx, [txid]) => txJson(ctx, txid))
  router.add('GET', new RegExp(`^${BASE}/tx/([0-9a-fA-F]{64})$`), (ctx, [txid]) => txJson(ctx, txid))
  router.add('GET', new RegExp(`^${BASE}/tx/([0-9a-fA-F]{64})/(hex|raw|decoded)$`), txPart)
  router.add('GET', new RegExp(`^${BASE}/tx/([0-9a-fA-F]{64})/(\\d+)/spent$`), spentRoute)
  router.add('GET', new RegExp(`^${BASE}/chain/info$`), chainInfo)
}
