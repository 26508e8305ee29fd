// Starts the sandbox: one server per service and one for control, all on 127.0.0.1, at
// port base + 0..4 (home, WhatsOnChain, 1Sat, ARC, control) or at free ports when the base is 0.
// Ends on stop(), on the control shutdown, or after idleLimitMs without any request.
import http from 'node:http'
import { newRouter, readBody, text } from './http_util.mjs'
import { addArcRoutes, addHomeRoutes } from './routes_arc_home.mjs'
import { addBookRoutes } from './book.mjs'
import { addControlRoutes } from './routes_control.mjs'
import { addOneSatRoutes } from './routes_onesat.mjs'
import { addProductRoutes } from './product_page.mjs'
import { addWocRoutes } from './routes_woc.mjs'
import { serviceServer } from './service.mjs'
import { newState, stopAutoMine } from './state.mjs'

const HOST = '127.0.0.1'
const PORT_ORDER = ['home', 'woc', 'onesat', 'arc', 'control']

function serviceRouters () {
  const routers = { woc: newRouter(), onesat: newRouter(), arc: newRouter(), home: newRouter() }
  addWocRoutes(routers.woc)
  addOneSatRoutes(routers.onesat)
  addArcRoutes(routers.arc)
  addHomeRoutes(routers.home)
  addBookRoutes(routers.home)
  addProductRoutes(routers.home)
  return routers
}

function controlServer (sb, router) {
  const server = http.createServer(async (req, res) => {
    sb.lastActivity = Date.now()
    const url = new URL(req.url, `http://${HOST}`)
    const body = (await readBody(req)) ?? Buffer.alloc(0)
    const found = router.find(req.method, url.pathname)
    const ctx = { sb, method: req.method, path: url.pathname, query: url.searchParams, body }
    let answer
    try {
      answer = found ? await found.handler(ctx, found.params) : text(404, 'Not Found')
    } catch (err) {
      answer = text(500, `sandbox error: ${err?.message ?? err}`)
    }
    res.writeHead(answer.status, { 'Content-Type': answer.type, 'Content-Length': Buffer.byteLength(answer.body) })
    res.end(answer.body)
  })
  server.on('connection', socket => {
    sb.sockets.add(socket)
    socket.on('close', () => sb.sockets.delete(socket))
  })
  return server
}

function listen (server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, HOST, () => {
      server.off('error', reject)
      resolve(server.address().port)
    })
  })
}

// The endpoints in the form ZT_LOOPBACK_ENDPOINTS takes.
function endpointsText (ports) {
  const at = name => `http://${HOST}:${ports[name]}`
  return [
    `home=${at('home')}`, `woc=${at('woc')}/v1/bsv/main`, `onesat=${at('onesat')}`, `arc=${at('arc')}`,
    `product=${at('home')}/tovani/version.txt`
  ].join(',')
}

// {sb, ports, endpoints, control, stop, closed}; closed resolves once every server has ended.
export async function startSandbox ({ scenario, portBase = 0, idleLimitMs = 0 }) {
  const sb = newState(scenario)
  const routers = serviceRouters()
  const controlRouter = newRouter()
  const servers = {}
  let ended
  const closed = new Promise(resolve => { ended = resolve })
  let stopping = false
  const stop = () => {
    if (stopping) return closed
    stopping = true
    stopAutoMine(sb)
    clearInterval(idleTimer)
    let open = Object.keys(servers).length
    for (const server of Object.values(servers)) server.close(() => { if (--open === 0) ended() })
    for (const socket of sb.sockets) socket.destroy()
    if (open === 0) ended()
    return closed
  }
  addControlRoutes(controlRouter, { shutdown: stop })
  const idleTimer = setInterval(() => {
    if (idleLimitMs > 0 && Date.now() - sb.lastActivity > idleLimitMs) stop()
  }, Math.min(1000, Math.max(50, idleLimitMs / 4)))
  const ports = {}
  try {
    for (const [i, name] of PORT_ORDER.entries()) {
      servers[name] = name === 'control' ? controlServer(sb, controlRouter) : serviceServer(sb, name, routers[name])
      ports[name] = await listen(servers[name], portBase > 0 ? portBase + i : 0)
    }
  } catch (err) {
    await stop()
    throw err
  }
  return { sb, ports, endpoints: endpointsText(ports), control: `http://${HOST}:${ports.control}`, stop, closed }
}
