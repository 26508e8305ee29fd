// One service's HTTP server on 127.0.0.1 and what stands between a request and its route: the
// rate limit (N requests a second, 429 beyond, as the public free tiers do), the latency, the
// scripted faults, and the request log with connection numbers and the requests in flight.
import http from 'node:http'
import { readBody, text } from './http_util.mjs'

const LOG_CAP = 20000
const MALFORMED_BODY = '{"result": [{"tx_hash": '
const DEFAULT_LATE_MS = 5000

export const FAULT_KINDS = ['status', 'malformed', 'drop', 'timeout', 'late', 'wrong_type']

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms))

export function newServiceStats () {
  return { connections: 0, requests: 0, inFlight: 0, maxInFlight: 0 }
}

// True when the service already admitted its limit in the last second; the request is then
// refused and not counted.
function rateLimited (sb, name, now) {
  const perSecond = sb.config.rateLimit[name] ?? 0
  if (perSecond <= 0) return false
  const window = (sb.rateWindow[name] ?? []).filter(at => at > now - 1000)
  sb.rateWindow[name] = window
  if (window.length >= perSecond) return true
  window.push(now)
  return false
}

function faultMatches (fault, name, method, path, query) {
  if (fault.service !== name) return false
  if (fault.method && fault.method !== method) return false
  if (fault.path !== undefined && fault.path !== path) return false
  if (fault.prefix !== undefined && !path.startsWith(fault.prefix)) return false
  return fault.query === undefined || query.includes(fault.query)
}

// The fault that takes this request: the first matching one past its skipped requests and not
// yet used up.
function takeFault (sb, name, method, path, query) {
  for (const fault of sb.config.faults) {
    if (!faultMatches(fault, name, method, path, query)) continue
    fault.matched++
    if (fault.matched <= fault.after || fault.used >= fault.count) continue
    fault.used++
    return fault
  }
  return null
}

function send (res, entry, answer) {
  entry.status = answer.status
  if (res.destroyed) return
  res.writeHead(answer.status, {
    ...(answer.headers ?? {}), 'Content-Type': answer.type, 'Content-Length': Buffer.byteLength(answer.body)
  })
  res.end(answer.body)
}

async function route (sb, name, router, ctx) {
  const found = router.find(ctx.method, ctx.path)
  if (!found) return text(404, 'Not Found')
  return found.handler({ ...ctx, now: Date.now() }, found.params)
}

// The route's JSON array answer with one element of another JSON type: element `index` (0 by
// default) replaced by a number, or only its member `member` when the fault names one. Any other
// answer passes unchanged.
function wrongTyped (answer, fault) {
  let doc
  try {
    doc = JSON.parse(String(answer.body))
  } catch {
    return answer
  }
  const index = fault.index ?? 0
  if (!Array.isArray(doc) || index >= doc.length) return answer
  if (fault.member === undefined) doc[index] = 12345
  else if (doc[index] && typeof doc[index] === 'object') doc[index][fault.member] = 12345
  return { ...answer, body: JSON.stringify(doc) }
}

async function applyFault (sb, name, router, ctx, fault, res, entry) {
  entry.fault = fault.kind
  switch (fault.kind) {
    case 'malformed':
      return send(res, entry, { status: 200, body: MALFORMED_BODY, type: 'application/json' })
    case 'drop':
      entry.status = 0
      return res.socket?.destroy()
    case 'timeout':
      entry.status = 0  // held without effect until the client gives up
      return
    case 'wrong_type':
      return send(res, entry, wrongTyped(await route(sb, name, router, ctx), fault))
    case 'late': {
      const answer = await route(sb, name, router, ctx)
      await sleep(fault.delay_ms ?? DEFAULT_LATE_MS)
      return send(res, entry, answer)
    }
    default:
      // "take": the service acts on the request as usual but answers with the fault, as one
      // whose answer is lost behind a failing gateway.
      if (fault.take === true) await route(sb, name, router, ctx)
      return send(res, entry, {
        status: fault.status ?? 500, body: String(fault.body ?? ''), type: fault.type ?? 'text/plain'
      })
  }
}

function logEntry (sb, name, req, url) {
  const entry = {
    n: ++sb.requestCount,
    service: name,
    method: req.method,
    path: url.pathname,
    query: url.search.slice(1),
    connection: req.socket.ztNumber,
    at_ms: Date.now() - sb.startedAt,
    status: null
  }
  sb.log.push(entry)
  if (sb.log.length > LOG_CAP) sb.log.splice(0, sb.log.length - LOG_CAP)
  return entry
}

async function handle (sb, name, router, req, res) {
  sb.lastActivity = Date.now()
  const url = new URL(req.url, 'http://127.0.0.1')
  const entry = logEntry(sb, name, req, url)
  const stats = sb.stats[name]
  stats.requests++
  stats.inFlight++
  stats.maxInFlight = Math.max(stats.maxInFlight, stats.inFlight)
  res.on('close', () => { stats.inFlight-- })
  try {
    const body = await readBody(req)
    if (body === null) return send(res, entry, text(413, 'Payload Too Large'))
    if (rateLimited(sb, name, Date.now())) return send(res, entry, text(429, 'Too Many Requests'))
    const latency = sb.config.latency[name] ?? 0
    if (latency > 0) await sleep(latency)
    const ctx = { sb, service: name, method: req.method, path: url.pathname, query: url.searchParams, body }
    const fault = takeFault(sb, name, req.method, url.pathname, entry.query)
    if (fault) return await applyFault(sb, name, router, ctx, fault, res, entry)
    send(res, entry, await route(sb, name, router, ctx))
  } catch (err) {
    send(res, entry, text(500, `sandbox error: ${err?.message ?? err}`))
  }
}

// A server for the service; connections are numbered from 1 in the order they arrive.
export function serviceServer (sb, name, router) {
  const server = http.createServer((req, res) => { handle(sb, name, router, req, res) })
  server.keepAliveTimeout = 30000
  server.on('connection', socket => {
    socket.ztNumber = ++sb.stats[name].connections
    sb.sockets.add(socket)
    socket.on('close', () => sb.sockets.delete(socket))
  })
  return server
}
