// The 1Sat ordinals index: an address's unspent inscription and token outputs (paged by limit
// and offset, 100 by default), one output by its "txid_vout", a token by its id, and the
// content of an inscription. Outpoints are written "txid_vout"; idx and num are texts, height a
// number (0 while unconfirmed), as the index writes them.
import { addressOutputs, seenSpender, seenTx } from './chain.mjs'
import { bytes, json, notFound, queryInt, text } from './http_util.mjs'
import { outKey, scriptData } from './ordinals.mjs'
import { hashFromAddress } from './script_bytes.mjs'

const DEFAULT_LIMIT = 100

function parseOutpoint (textValue) {
  const m = /^([0-9a-fA-F]{64})[_:.](\d+)$/.exec(textValue)
  return m ? { txid: m[1].toLowerCase(), vout: Number(m[2]) } : null
}

function indexInBlock (chain, record) {
  if (record.height === null) return 0
  return Math.max(0, chain.blocks.find(b => b.height === record.height).txids.indexOf(record.txid))
}

function tokenFields (chain, key) {
  const lot = chain.tokens.get(key)
  if (!lot) return null
  const info = chain.tokenInfo.get(lot.id)
  return {
    id: lot.id,
    amt: String(lot.amt),
    sym: info.sym,
    dec: info.dec,
    icon: info.icon,
    op: key === lot.id ? 'deploy+mint' : 'transfer',
    status: 1
  }
}

function originObject (chain, origin) {
  const info = chain.originInfo.get(origin)
  return { outpoint: origin, num: String(info.num), data: info.data }
}

// One output as the index lists it, or null when the service does not see it.
export function txoItem (ctx, txid, vout) {
  const chain = ctx.sb.chain
  const record = seenTx(chain, txid, ctx.service, ctx.now)
  const output = record?.outputs[vout]
  if (!output) return null
  const key = outKey(record.txid, vout)
  const item = {
    txid: record.txid,
    vout,
    outpoint: key,
    satoshis: output.satoshis,
    script: output.script.toString('base64'),
    owner: output.address ?? '',
    spend: seenSpender(chain, record.txid, vout, ctx.service, ctx.now) ?? '',
    height: record.height ?? 0,
    idx: String(indexInBlock(chain, record))
  }
  const origin = chain.origins.get(key)
  if (origin) item.origin = originObject(chain, origin)
  // A 1-sat output that no inscription reached is still an ordinal of its own, with no data.
  else if (output.satoshis === 1) item.origin = { outpoint: key }
  const data = scriptData(output.script) ?? {}
  const token = tokenFields(chain, key)
  if (token) data.bsv20 = token
  if (Object.keys(data).length > 0) item.data = data
  return item
}

function page (ctx, list) {
  const limit = queryInt(ctx.query, 'limit', DEFAULT_LIMIT)
  const offset = queryInt(ctx.query, 'offset', 0)
  return json(list.slice(offset, offset + limit))
}

function unspentOneSat (ctx, address) {
  return addressOutputs(ctx.sb.chain, address, ctx.service, ctx.now).filter(c => c.satoshis === 1 && !c.spentInMempool)
}

function unspentTxos (ctx, address) {
  if (!ctx.sb.config.onesatPlainTxos) return unspentOneSat(ctx, address)
  return addressOutputs(ctx.sb.chain, address, ctx.service, ctx.now).filter(c => !c.spentInMempool)
}

function addressTxos (ctx, [address]) {
  if (!hashFromAddress(address)) return text(400, 'invalid address')
  return page(ctx, unspentTxos(ctx, address).map(c => txoItem(ctx, c.txid, c.vout)))
}

function addressTokens (ctx, [address]) {
  if (!hashFromAddress(address)) return text(400, 'invalid address')
  const chain = ctx.sb.chain
  const lots = unspentOneSat(ctx, address).filter(c => chain.tokens.has(outKey(c.txid, c.vout)))
  return page(ctx, lots.map(c => {
    const item = txoItem(ctx, c.txid, c.vout)
    return {
      txid: item.txid, vout: item.vout, outpoint: item.outpoint, owner: item.owner, script: item.script,
      spend: item.spend, height: item.height, idx: item.idx, ...item.data.bsv20
    }
  }))
}

function oneTxo (ctx, [outpoint]) {
  const at = parseOutpoint(outpoint)
  const item = at && txoItem(ctx, at.txid, at.vout)
  return item ? json(item) : notFound()
}

function tokenById (ctx, [id]) {
  const chain = ctx.sb.chain
  const info = chain.tokenInfo.get(id)
  const deploy = info && seenTx(chain, info.txid, ctx.service, ctx.now)
  if (!deploy) return notFound()
  const insc = scriptData(deploy.outputs[info.vout].script)?.insc
  return json({
    id, sym: info.sym, dec: info.dec, icon: info.icon, amt: String(info.max), max: String(info.max),
    txid: info.txid, vout: info.vout, height: deploy.height ?? 0, idx: String(indexInBlock(chain, deploy)),
    status: 1, data: { insc }
  })
}

// The inscription at an origin, or the one whose origin sits in that output now.
function content (ctx, [outpoint]) {
  const at = parseOutpoint(outpoint)
  if (!at) return notFound()
  const chain = ctx.sb.chain
  const key = outKey(at.txid, at.vout)
  const info = chain.originInfo.get(key) ?? chain.originInfo.get(chain.origins.get(key))
  if (!info || !seenTx(chain, info.txid, ctx.service, ctx.now)) return notFound()
  return bytes(info.body, info.type || 'application/octet-stream')
}

export function addOneSatRoutes (router) {
  router.add('GET', /^\/api\/txos\/address\/([^/]+)\/unspent$/, addressTxos)
  router.add('GET', /^\/api\/bsv20\/id\/([^/]+)$/, tokenById)
  router.add('GET', /^\/api\/bsv20\/([^/]+)\/unspent$/, addressTokens)
  router.add('GET', /^\/api\/txos\/([^/]+)$/, oneTxo)
  router.add('GET', /^\/content\/([^/]+)$/, content)
  router.add('GET', /^\/api\/files\/inscriptions\/([^/]+)$/, content)
}
