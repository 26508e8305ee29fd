// ARC (POST /v1/tx, GET /v1/tx/{txid}) and the home server's chain routes: QX submit on a
// kept-alive connection, QX's copy of a transaction in the explorer's shape, and the bsvalias
// identity keys of the scenario's handles.
import { addressHistory, seenTx, submitTx } from './chain.mjs'
import { bodyJson, json, queryInt } from './http_util.mjs'
import { WORDS } from './judge.mjs'
import { txJson } from './routes_woc.mjs'

function arcStatus (record) {
  return record.height !== null ? 'MINED' : 'SEEN_ON_NETWORK'
}

function arcSeen (record, extraInfo = '') {
  const doc = { txid: record.txid, txStatus: arcStatus(record), extraInfo, timestamp: new Date().toISOString() }
  if (record.height !== null) Object.assign(doc, { blockHeight: record.height, blockHash: record.blockHash })
  return doc
}

function arcRefusal (txid, reason) {
  const conflict = reason.startsWith(WORDS.conflict)
  return { txid: txid ?? '', txStatus: conflict ? 'DOUBLE_SPEND_ATTEMPTED' : 'REJECTED', extraInfo: reason }
}

function arcSubmit (ctx) {
  const doc = bodyJson(ctx.body)
  if (!doc || typeof doc.rawTx !== 'string') {
    return json({ status: 400, title: 'Bad request', extraInfo: 'rawTx required' }, 400)
  }
  const chain = ctx.sb.chain
  const result = submitTx(chain, doc.rawTx, ctx.service, ctx.now)
  if (result.ok) return json(arcSeen(chain.txs.get(result.txid)))
  // A transaction ARC already has is answered with its status, as a resubmission is.
  if (result.reason === WORDS.known) return json(arcSeen(chain.txs.get(result.txid), WORDS.known))
  return json(arcRefusal(result.txid, result.reason))
}

function arcLookup (ctx, [txid]) {
  const chain = ctx.sb.chain
  const record = seenTx(chain, txid, ctx.service, ctx.now)
  if (record) return json(arcSeen(record))
  const refused = chain.refused.findLast(r => r.service === 'arc' && r.txid === txid.toLowerCase())
  if (refused) return json(arcRefusal(refused.txid, refused.reason))
  return json({ status: 404, title: 'Not found', detail: 'transaction not found' }, 404)
}

function qxSubmit (ctx) {
  const doc = bodyJson(ctx.body)
  if (!doc || typeof doc.txhex !== 'string') return json({ ok: false, error: 'txhex required' }, 400)
  const result = submitTx(ctx.sb.chain, doc.txhex, ctx.service, ctx.now)
  if (result.ok) return json({ ok: true, txid: result.txid })
  return json({ ok: false, txid: result.txid ?? '', error: result.reason })
}

function bsvaliasId (ctx, [paymail]) {
  const wanted = paymail.toLowerCase()
  for (const wallet of ctx.sb.info.wallets) {
    const id = wallet.identity
    if (id && `${id.handle}@${id.domain}` === wanted) return json({ handle: id.handle, pubkey: id.pubkey })
  }
  return json({ error: 'not found' }, 404)
}

// The identity oracle's recent transactions, newest first: {"txids": [...]}.
function oracleTxids (ctx) {
  const oracle = ctx.sb.scenario.identity_oracle_address
  const limit = queryInt(ctx.query, 'limit', 12)
  const list = oracle ? addressHistory(ctx.sb.chain, oracle, ctx.service, ctx.now) : []
  return json({ txids: list.map(h => h.txid).reverse().slice(0, limit) })
}

export function addArcRoutes (router) {
  router.add('POST', /^\/v1\/tx$/, arcSubmit)
  router.add('GET', /^\/v1\/tx\/([0-9a-fA-F]{64})$/, arcLookup)
}

export function addHomeRoutes (router) {
  router.add('POST', /^\/qx\/submit$/, qxSubmit)
  router.add('GET', /^\/qx\/tx\/([0-9a-fA-F]{64})$/, (ctx, [txid]) => txJson(ctx, txid))
  router.add('GET', /^\/api\/bsvalias\/id\/([^/]+)$/, bsvaliasId)
  router.add('GET', /^\/qx\/oracle\/ident\/txids$/, oracleTxids)
}
