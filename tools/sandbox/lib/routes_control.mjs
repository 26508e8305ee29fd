// Control routes under /_sandbox/ on their own port: reset to a scenario, mining, the fee rate,
// per-service latency, rate limit, lag and release, scripted faults, identity freeze flags, an
// output sent away outside any wallet, later book posts, the product page, the request log and the state dump.
// Bodies and answers are JSON; a bad request gets 400 {"error"}.
import { SERVICES, mineBlock, release } from './chain.mjs'
import { bodyJson, json } from './http_util.mjs'
import { stateDump } from './dump.mjs'
import { sendAway } from './moves.mjs'
import { seedLaterPost } from './book.mjs'
import { FAULT_KINDS } from './service.mjs'
import { setProductPage } from './product_page.mjs'
import { resetState, startAutoMine } from './state.mjs'

const bad = message => json({ error: message }, 400)

function count (value, fallback) {
  if (value === undefined) return fallback
  return Number.isInteger(value) && value >= 0 ? value : -1
}

// The request's JSON body checked for a known service; [doc, error answer].
function serviceBody (ctx) {
  const doc = bodyJson(ctx.body) ?? {}
  if (!SERVICES.includes(doc.service)) return [null, bad(`service must be one of ${SERVICES.join(', ')}`)]
  return [doc, null]
}

function reset (ctx) {
  const doc = bodyJson(ctx.body) ?? {}
  try {
    return json({ ok: true, ...resetState(ctx.sb, doc.scenario ?? ctx.sb.scenario) })
  } catch (err) {
    return bad(`reset failed: ${err.message}`)
  }
}

function mine (ctx) {
  const blocks = count((bodyJson(ctx.body) ?? {}).blocks, 1)
  if (blocks < 1) return bad('blocks must be a positive integer')
  const mined = Array.from({ length: blocks }, () => mineBlock(ctx.sb.chain, Date.now()))
  return json({ ok: true, height: mined.at(-1).height, blocks: mined })
}

function autoMine (ctx) {
  const interval = count((bodyJson(ctx.body) ?? {}).interval_ms, 0)
  if (interval < 0) return bad('interval_ms must be a non-negative integer')
  startAutoMine(ctx.sb, interval)
  return json({ ok: true })
}

function feeRate (ctx) {
  const rate = count((bodyJson(ctx.body) ?? {}).sat_per_kb, -1)
  if (rate < 0) return bad('sat_per_kb must be a non-negative integer')
  ctx.sb.chain.feeRate = rate
  return json({ ok: true })
}

function perService (field, member) {
  return ctx => {
    const [doc, error] = serviceBody(ctx)
    if (error) return error
    const value = count(doc[member], -1)
    if (value < 0) return bad(`${member} must be a non-negative integer`)
    ctx.sb.config[field][doc.service] = value
    return json({ ok: true })
  }
}

function lag (ctx) {
  const [doc, error] = serviceBody(ctx)
  if (error) return error
  const ms = count(doc.ms, 0)
  if (ms < 0) return bad('ms must be a non-negative integer')
  ctx.sb.chain.lag[doc.service] = { ms, hold: doc.hold === true, own: doc.own === true }
  return json({ ok: true })
}

function releaseRoute (ctx) {
  const [doc, error] = serviceBody(ctx)
  if (error) return error
  release(ctx.sb.chain, doc.service, Date.now())
  return json({ ok: true })
}

function fault (ctx) {
  const [doc, error] = serviceBody(ctx)
  if (error) return error
  const kind = doc.kind ?? 'status'
  if (!FAULT_KINDS.includes(kind)) return bad(`kind must be one of ${FAULT_KINDS.join(', ')}`)
  const times = count(doc.count, 1)
  const after = count(doc.after, 0)
  if (times < 0 || after < 0) return bad('count and after must be non-negative integers')
  const entry = { ...doc, kind, count: times, after, matched: 0, used: 0 }
  ctx.sb.config.faults.push(entry)
  return json({ ok: true, faults: ctx.sb.config.faults.length })
}

// Sets the home server's freeze flag of an identity key: {pubkey, frozen, note}.
function freeze (ctx) {
  const doc = bodyJson(ctx.body) ?? {}
  const key = typeof doc.pubkey === 'string' ? doc.pubkey : ''
  if (!/^0[23][0-9a-fA-F]{64}$/.test(key)) return bad('pubkey must be a compressed key')
  ctx.sb.config.frozen[key.toLowerCase()] = { frozen: doc.frozen !== false, note: String(doc.note ?? '') }
  return json({ ok: true })
}

// Hands an output to another address as its owner would: {outpoint, to, mine}; with mine set
// the move is mined at once, else it waits in the mempool.
function sendAwayRoute (ctx) {
  const doc = bodyJson(ctx.body) ?? {}
  if (typeof doc.outpoint !== 'string' || typeof doc.to !== 'string') return bad('outpoint and to must be texts')
  const moved = sendAway(ctx.sb.chain, doc.outpoint, doc.to, Date.now())
  if (moved.error) return bad(moved.error)
  if (doc.mine === true) mineBlock(ctx.sb.chain, Date.now())
  return json({ ok: true, ...moved })
}

// Seeds a book post the scenario marked "later": {id, mine}.
function bookPost (ctx) {
  const doc = bodyJson(ctx.body) ?? {}
  if (typeof doc.id !== 'string') return bad('id must be a text')
  const seeded = seedLaterPost(ctx.sb, doc.id, doc.mine === true)
  return seeded.error ? bad(seeded.error) : json({ ok: true, ...seeded })
}

function clearFaults (ctx) {
  ctx.sb.config.faults = []
  return json({ ok: true })
}

function pageSize (ctx) {
  const size = count((bodyJson(ctx.body) ?? {}).size, -1)
  if (size < 1) return bad('size must be a positive integer')
  ctx.sb.config.wocPageSize = size
  return json({ ok: true })
}

function log (ctx) {
  const service = ctx.query.get('service')
  const requests = service ? ctx.sb.log.filter(e => e.service === service) : ctx.sb.log
  const services = Object.fromEntries(SERVICES.map(s => {
    const st = ctx.sb.stats[s]
    const counts = { connections: st.connections, requests: st.requests }
    return [s, { ...counts, in_flight: st.inFlight, max_in_flight: st.maxInFlight }]
  }))
  return json({ requests, services })
}

function clearLog (ctx) {
  ctx.sb.log = []
  for (const s of SERVICES) ctx.sb.stats[s].maxInFlight = ctx.sb.stats[s].inFlight
  return json({ ok: true })
}

export function addControlRoutes (router, { shutdown }) {
  const base = '^/_sandbox/'
  const at = name => new RegExp(`${base}${name}$`)
  router.add('POST', at('reset'), reset)
  router.add('GET', at('scenario'), ctx => json(ctx.sb.info))
  router.add('POST', at('mine'), mine)
  router.add('POST', at('auto-mine'), autoMine)
  router.add('POST', at('fee-rate'), feeRate)
  router.add('POST', at('latency'), perService('latency', 'ms'))
  router.add('POST', at('rate-limit'), perService('rateLimit', 'per_second'))
  router.add('POST', at('lag'), lag)
  router.add('POST', at('release'), releaseRoute)
  router.add('POST', at('fault'), fault)
  router.add('DELETE', at('faults'), clearFaults)
  router.add('POST', at('freeze'), freeze)
  router.add('POST', at('product-page'), setProductPage)
  router.add('POST', at('send-away'), sendAwayRoute)
  router.add('POST', at('book-post'), bookPost)
  router.add('POST', at('woc-page-size'), pageSize)
  router.add('GET', at('log'), log)
  router.add('DELETE', at('log'), clearLog)
  router.add('GET', at('state'), ctx => json(stateDump(ctx.sb.chain)))
  router.add('POST', at('shutdown'), () => {
    setImmediate(shutdown)
    return json({ ok: true })
  })
}
