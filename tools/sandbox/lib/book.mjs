// The marketplace's on-chain book in a scenario: signed "OV-Tovani" posts carried by real
// transactions (house fee for listings, 1 sat to the book oracle, the payload in an
// OP_FALSE OP_RETURN output), with the faults a reader must survive: bad signatures, keys
// that are not the author's published one, forged copies, foreign protocols, missing fees.
// Also the home server's book routes: the QX txid pager, the architects list and the
// identity freeze flags.
import { createHash } from 'node:crypto'
import { BSM } from '@bsv/sdk'
import { deriveKey } from './keys.mjs'
import { p2pkhScript } from './script_bytes.mjs'
import { json } from './http_util.mjs'
import { addRecord, addressHistory, mineBlock } from './chain.mjs'
import { buildTx } from './txcodec.mjs'
import { offerHex } from './offers.mjs'

// The program's built-in marketplace addresses (a scenario may name others).
export const DEFAULT_ORACLE = '1Yb6MdzqAVsR4GmBk4b8sw7eqkAJF1w5m'
export const DEFAULT_HOUSE = '1NMgyntLeqA1vKVz6jXiTEp1EnSaEwe4Qt'
const HOUSE_FEE = 1000000
const IDENTITY_PATH = "m/44'/236'/100'/0/0"
const QX_PAGE_MAX = 2000

// JSON with object keys in ascending order at every depth, no white space.
export function sortedJson (value) {
  if (Array.isArray(value)) return `[${value.map(sortedJson).join(',')}]`
  if (value && typeof value === 'object') {
    const keys = Object.keys(value).sort((a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b))))
    return `{${keys.map(k => `${JSON.stringify(k)}:${sortedJson(value[k])}`).join(',')}}`
  }
  return JSON.stringify(value)
}

// Lower-case hex SHA-256 of the payload without its key, signature and digest.
export function postDigest (payload) {
  const trade = { ...payload }
  delete trade.pubkey
  delete trade.sig
  delete trade.enc_pub
  return createHash('sha256').update(sortedJson(trade), 'utf8').digest('hex')
}

const norm = h => String(h ?? '').trim().replace(/^[@$]/, '').trim().toLowerCase()

// The text a post's signature covers.
export function envelope (p) {
  return ['OV1', String(p.type).trim(), String(p.location).trim().toLowerCase(), norm(p.handle), norm(p.actor),
    String(p.ts), String(p.enc_pub ?? '').toLowerCase()].join('|')
}

function dataScript (bytes) {
  const n = bytes.length
  let head
  if (n <= 75) head = Buffer.from([0x00, 0x6a, n])
  else if (n <= 255) head = Buffer.from([0x00, 0x6a, 0x4c, n])
  else head = Buffer.from([0x00, 0x6a, 0x4d, n & 0xff, n >> 8])
  return Buffer.concat([head, bytes])
}

function walletOf (scenario, name) {
  const w = (scenario.wallets ?? []).find(x => x.name === name)
  if (!w || !w.handle) throw new Error(`book post for an unknown or handle-less wallet ${name}`)
  return w
}

function identityKey (wallet) {
  return deriveKey(wallet.mnemonic, wallet.identity_path ?? IDENTITY_PATH)
}

// "@id" names an earlier post's txid; "$origin:wallet:i" a wallet's i-th picture origin;
// "$token:i" the i-th token's id; "$address:wallet:path" the wallet's address at that path;
// "$now+N" / "$now-N" a Unix time N seconds from the seeding;
// "$spend:wallet:i" the hex of an unsigned transaction whose one input spends that picture
// origin (an offer aimed at a listed picture); other values stay.
function resolve (value, ctx) {
  if (typeof value !== 'string') return value
  if (value.startsWith('@')) {
    const txid = ctx.txids.get(value.slice(1))
    if (!txid) throw new Error(`book post names an unknown post ${value}`)
    return txid
  }
  const origin = /^\$origin:([^:]+):(\d+)$/.exec(value)
  if (origin) {
    const wallet = ctx.info.wallets.find(w => w.name === origin[1])
    return wallet.pictures.flatMap(p => p.origins)[Number(origin[2])]
  }
  const spend = /^\$spend:([^:]+):(\d+)$/.exec(value)
  if (spend) {
    const [txid, vout] = resolve(`$origin:${spend[1]}:${spend[2]}`, ctx).split('_')
    return buildTx([{ txid, vout: Number(vout) }], [{ satoshis: 1000, script: p2pkhScript(DEFAULT_HOUSE) }])
      .bytes.toString('hex')
  }
  const token = /^\$token:(\d+)$/.exec(value)
  if (token) return ctx.info.tokens[Number(token[1])].id
  const address = /^\$address:([^:]+):(m\/.+)$/.exec(value)
  if (address) return deriveKey(walletOf(ctx.scenario, address[1]).mnemonic, address[2]).address
  const at = /^\$now([+-]\d+)$/.exec(value)
  if (at) return Math.floor(ctx.now / 1000) + Number(at[1])
  return value
}

// The author's coin_index-th scenario coin as an offer input.
function offerCoin (ctx, author, index) {
  const wallet = ctx.info.wallets.find(w => w.name === author.name)
  const coins = (wallet?.coins ?? []).flatMap(c => c.outpoints.map((outpoint, i) =>
    ({ outpoint, satoshis: c.satoshis[i], address: c.address, path: c.path })))
  const coin = coins[index]
  if (!coin) throw new Error(`book post names no coin ${index} of ${author.name}`)
  return { ...coin, privateKey: deriveKey(author.mnemonic, coin.path).privateKey }
}

// "offer_coin": N on a tv_buy makes its "offer" a half-signed trade spending the author's N-th
// coin for the listing's lot.
function offerOf (entry, p, ctx, author) {
  const listing = ctx.byTxid.get(p.listing)
  if (!listing) throw new Error(`an offer names an unknown listing ${p.listing}`)
  const coin = offerCoin(ctx, author, entry.offer_coin)
  return offerHex(listing.utxo, coin, { payAddress: listing.pay_addr, paySats: p.pay_sats, buyerOrd: p.buyer_ord })
}

function signedPayload (entry, ctx, now) {
  const author = walletOf(ctx.scenario, entry.wallet)
  const signer = walletOf(ctx.scenario, entry.signer ?? entry.wallet)
  const handle = String(author.handle).toLowerCase()
  const p = { protocol: entry.protocol ?? 'OV-Tovani', location: 'tovani', type: entry.type, handle, actor: handle }
  p.paymail = `${handle}@${ctx.info.paymail_domain}`
  for (const [k, v] of Object.entries(entry.fields ?? {})) p[k] = resolve(v, ctx)
  if (entry.offer_coin !== undefined) p.offer = offerOf(entry, p, ctx, author)
  p.ts = entry.ts ?? Math.floor(now / 1000) + (entry.ts_offset ?? 0)
  if (entry.digest !== false) p.enc_pub = postDigest(p)
  const key = identityKey(signer).privateKey
  const text = entry.sign === 'bad' ? `${envelope(p)}x` : envelope(p)
  p.pubkey = key.toPublicKey().toString()
  p.sig = BSM.sign([...Buffer.from(text, 'utf8')], key, 'base64')
  return p
}

// The payload of a post: signed anew, or a copy of an earlier one with changes (no re-signing).
function payloadOf (entry, ctx, now) {
  if (!entry.copy_of) return signedPayload(entry, ctx, now)
  const original = ctx.payloads.get(entry.copy_of)
  if (!original) throw new Error(`book post copies an unknown post ${entry.copy_of}`)
  const changes = Object.fromEntries(Object.entries(entry.changes ?? {}).map(([k, v]) => [k, resolve(v, ctx)]))
  return { ...original, ...changes }
}

function postOutputs (entry, payload, book) {
  const outputs = []
  const fee = entry.fee ?? payload.type === 'tv_list'
  if (fee) outputs.push({ satoshis: HOUSE_FEE, script: p2pkhScript(book.house) })
  outputs.push({ satoshis: 1, script: p2pkhScript(book.oracle) })
  outputs.push({ satoshis: 0, script: dataScript(Buffer.from(JSON.stringify(payload), 'utf8')) })
  for (let i = 0; i < (entry.extra_outputs ?? 0); i++) outputs.push({ satoshis: 546, script: p2pkhScript(book.oracle) })
  return outputs
}

// Seeds the scenario's posts through seedTx(outputs) -> txid; fills info.book.
export function seedBook (scenario, info, seedTx, now) {
  const given = scenario.book ?? {}
  const book = {
    oracle: given.oracle_address ?? DEFAULT_ORACLE,
    house: given.house_address ?? DEFAULT_HOUSE,
    architects: (given.architects ?? []).map(name => identityKey(walletOf(scenario, name)).pubHex),
    frozen: Object.fromEntries((given.frozen ?? []).map(f =>
      [identityKey(walletOf(scenario, f.wallet)).pubHex, { frozen: f.frozen ?? true, note: f.note ?? '' }])),
    posts: []
  }
  const ctx = { scenario, info, now, txids: new Map(), payloads: new Map(), book, byTxid: new Map() }
  laterPosts.set(info, ctx)
  for (const post of given.posts ?? []) {
    if (post.later === true) continue
    const payload = payloadOf(post, ctx, now)
    const txid = seedTx(postOutputs(post, payload, book))
    ctx.byTxid.set(txid, payload)
    if (post.id) {
      ctx.txids.set(post.id, txid)
      ctx.payloads.set(post.id, payload)
    }
    book.posts.push({ id: post.id ?? '', txid, type: payload.type, ts: payload.ts })
  }
  info.book = book
}

// Posts marked "later" wait until a test asks for them (seedLaterPost), with what the seeding
// knew: the earlier posts' txids, the pictures and tokens.
const laterPosts = new WeakMap()

// Seeds the scenario's later post `id` now, signed at this moment, and mines it when asked;
// {txid} or {error}.
export function seedLaterPost (sb, id, mine, now = Date.now()) {
  const ctx = laterPosts.get(sb.info)
  const post = (sb.scenario.book?.posts ?? []).find(p => p.later === true && p.id === id)
  if (!ctx || !post) return { error: `no later post ${id}` }
  if (ctx.txids.has(id)) return { error: `post ${id} is seeded already` }
  const payload = payloadOf(post, ctx, now)
  const funding = createHash('sha256').update(`sandbox later post ${id}`).digest('hex')
  const built = buildTx([{ txid: funding, vout: 0 }], postOutputs(post, payload, ctx.book))
  addRecord(sb.chain, built, { service: 'seed', seed: true, now })
  ctx.txids.set(id, built.txid)
  ctx.byTxid.set(built.txid, payload)
  ctx.payloads.set(id, payload)
  ctx.book.posts.push({ id, txid: built.txid, type: payload.type, ts: payload.ts })
  if (mine) mineBlock(sb.chain, now)
  return { txid: built.txid }
}

function qxTxids (ctx) {
  const limit = Math.min(Number(ctx.query.get('limit') ?? QX_PAGE_MAX) || QX_PAGE_MAX, QX_PAGE_MAX)
  const offset = Math.max(0, Number(ctx.query.get('offset') ?? 0) || 0)
  const oracle = ctx.sb.info.book?.oracle ?? DEFAULT_ORACLE
  const all = addressHistory(ctx.sb.chain, oracle, ctx.service, ctx.now).map(h => h.txid)
  return json({ txids: all.slice(offset, offset + limit), offset, total: all.length })
}

function identityStatus (ctx, [key]) {
  const entry = ctx.sb.config.frozen?.[key.toLowerCase()]
  if (!entry) return json({ pubkey: key.toLowerCase(), frozen: false })
  return json({ pubkey: key.toLowerCase(), frozen: entry.frozen, frozenNote: entry.note })
}

export function addBookRoutes (router) {
  router.add('GET', /^\/qx\/oracle\/tovani\/txids$/, qxTxids)
  router.add('GET', /^\/api\/paymail\/architects$/, ctx => json({ pubkeys: ctx.sb.info.book?.architects ?? [] }))
  router.add('GET', /^\/api\/paymail\/identity\/([^/]+)$/, identityStatus)
}
