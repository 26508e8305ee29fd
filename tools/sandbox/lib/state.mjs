// The running sandbox's state: the chain built from a scenario, the per-service settings that
// the control routes change (latency, rate limit, faults, page size), the request log and
// the counters. A reset rebuilds all of it from a scenario; connection numbers keep counting.
import { SERVICES, mineBlock } from './chain.mjs'
import { buildScenario, readScenario } from './scenario.mjs'
import { newServiceStats } from './service.mjs'

const DEFAULT_WOC_PAGE_SIZE = 1000

function freshConfig (scenario) {
  return {
    latency: Object.fromEntries(SERVICES.map(s => [s, 0])),
    rateLimit: Object.fromEntries(SERVICES.map(s => [s, 0])),
    faults: [],
    wocPageSize: scenario.woc_page_size ?? DEFAULT_WOC_PAGE_SIZE,
    // The 1Sat txo listing as the public index serves it: every unspent output, plain coins too
    // (the forced coin refresh reads them there); off, it lists only the 1-sat outputs.
    onesatPlainTxos: scenario.onesat_plain_txos === true
  }
}

export function stopAutoMine (sb) {
  if (sb.autoMine) clearInterval(sb.autoMine)
  sb.autoMine = null
}

export function startAutoMine (sb, intervalMs) {
  stopAutoMine(sb)
  if (intervalMs > 0) sb.autoMine = setInterval(() => mineBlock(sb.chain, Date.now()), intervalMs)
}

// Loads the scenario (a name, a path or the scenario object itself) into sb.
export function resetState (sb, scenarioRef) {
  const scenario = typeof scenarioRef === 'object' ? scenarioRef : readScenario(scenarioRef)
  const { chain, info } = buildScenario(scenario, Date.now())
  stopAutoMine(sb)
  sb.scenario = scenario
  sb.chain = chain
  sb.info = info
  sb.config = freshConfig(scenario)
  sb.config.frozen = { ...(info.book?.frozen ?? {}) }
  sb.rateWindow = {}
  sb.log = []
  for (const name of SERVICES) {
    const stats = sb.stats[name]
    stats.requests = 0
    stats.maxInFlight = stats.inFlight
  }
  if (scenario.auto_mine_ms) startAutoMine(sb, scenario.auto_mine_ms)
  return info
}

export function newState (scenarioRef) {
  const sb = {
    stats: Object.fromEntries(SERVICES.map(s => [s, newServiceStats()])),
    sockets: new Set(),
    requestCount: 0,
    startedAt: Date.now(),
    lastActivity: Date.now(),
    autoMine: null
  }
  resetState(sb, scenarioRef)
  return sb
}
