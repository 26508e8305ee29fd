// The services' behaviour around the chain: paging of both indexes, lag between services,
// rate limits, scripted faults and the request log.
import assert from 'node:assert/strict'
import http from 'node:http'
import { after, before, beforeEach, describe, it } from 'node:test'
import { call, coinsOf, keyAt, openSandbox, payment, sleep } from '../testkit/helpers.mjs'

const FUNDS = "m/44'/236'/1'/0/0"
const ORDS = "m/44'/236'/5'/0/0"

describe('services', () => {
  let box, alice, aliceOrds, bob
  before(async () => { box = await openSandbox() })
  after(() => box.close())
  beforeEach(async () => {
    await box.reset()
    alice = keyAt(box.info, 'alice', FUNDS)
    aliceOrds = keyAt(box.info, 'alice', ORDS)
    bob = keyAt(box.info, 'bob', FUNDS)
  })

  const fault = doc => box.control('POST', 'fault', doc)

  async function pay (service = 'woc', amount = 1000) {
    const coin = coinsOf(await box.state(), alice.address)[0]
    const tx = await payment({ coin, key: alice, payee: bob.address, amount })
    const answer = service === 'woc'
      ? await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })
      : await call('POST', box.arc('/v1/tx'), { rawTx: tx.hex })
    assert.equal(answer.status, 200, answer.text)
    return tx
  }

  async function wocPages (address) {
    const pages = []
    let token = null
    do {
      const query = token === null ? '' : `?token=${encodeURIComponent(token)}`
      const page = await call('GET', box.woc(`/address/${address}/unspent/all${query}`))
      if (page.status !== 200) return { pages, failed: page.status }
      pages.push(page.json.result.map(c => `${c.tx_hash}_${c.tx_pos}`))
      token = page.json.nextPageToken ?? null
    } while (token !== null)
    return { pages }
  }

  async function onesatPages (path, limit) {
    const pages = []
    for (let offset = 0; ; offset += limit) {
      const page = await call('GET', box.onesat(`${path}?limit=${limit}&offset=${offset}`))
      if (page.status !== 200 || !Array.isArray(page.json)) return { pages, failed: page.status }
      pages.push(page.json.map(t => t.outpoint))
      if (page.json.length < limit) return { pages }
    }
  }

  it('pages /unspent/all past one page, and a failing second page fails alone', async () => {
    await box.control('POST', 'woc-page-size', { size: 2 })
    const expected = coinsOf(await box.state(), alice.address).map(c => `${c.txid}_${c.vout}`).sort()
    const { pages } = await wocPages(alice.address)
    assert.deepEqual(pages.map(p => p.length), [2, 1])
    assert.deepEqual(pages.flat().sort(), expected)

    await fault({ service: 'woc', prefix: '/v1/bsv/main/address/', query: 'token=', status: 503, body: 'busy' })
    assert.deepEqual(await wocPages(alice.address), { pages: [pages[0]], failed: 503 })
    assert.deepEqual((await wocPages(alice.address)).pages, pages)
  })

  it('pages both 1Sat listings by limit and offset, and a failing second page fails alone', async () => {
    const txos = `/api/txos/address/${aliceOrds.address}/unspent`
    const tokens = `/api/bsv20/${aliceOrds.address}/unspent`
    const all = (await call('GET', box.onesat(txos))).json
    assert.equal(all.length, 9)  // a picture, five texts and three token lots
    const paged = await onesatPages(txos, 4)
    assert.deepEqual(paged.pages.map(p => p.length), [4, 4, 1])
    assert.deepEqual(paged.pages.flat(), all.map(t => t.outpoint))
    assert.deepEqual((await onesatPages(tokens, 2)).pages.map(p => p.length), [2, 1])

    await fault({ service: 'onesat', path: txos, query: 'offset=4', status: 500 })
    assert.deepEqual(await onesatPages(txos, 4), { pages: [paged.pages[0]], failed: 500 })
    await fault({ service: 'onesat', path: tokens, query: 'offset=2', kind: 'malformed' })
    assert.equal((await onesatPages(tokens, 2)).pages.length, 1)
  })

  it('holds a transaction back from a lagging service until released', async () => {
    await box.control('POST', 'lag', { service: 'woc', hold: true })
    const tx = await pay('arc')
    assert.equal((await call('GET', box.woc(`/tx/${tx.txid}`))).status, 404)
    assert.equal((await call('GET', box.onesat(`/api/txos/${tx.txid}_0`))).status, 200)
    const coin = { txid: tx.txid, vout: 0, satoshis: 1000 }
    const child = await payment({ coin, key: bob, payee: alice.address, amount: 500 })
    assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: child.hex })).text, 'Missing inputs')

    await box.control('POST', 'release', { service: 'woc' })
    assert.equal((await call('GET', box.woc(`/tx/${tx.txid}/hex`))).text, tx.hex)
    assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: child.hex })).status, 200)
  })

  it('holds back what a service took itself when its lag names its own reads', async () => {
    await box.control('POST', 'lag', { service: 'woc', hold: true, own: true })
    const tx = await pay('woc')
    assert.equal((await call('GET', box.woc(`/tx/${tx.txid}/hex`))).status, 404)
    assert.equal((await call('GET', box.arc(`/v1/tx/${tx.txid}`))).status, 200)
    assert.ok((await box.state()).mempool.includes(tx.txid))
    await box.control('POST', 'release', { service: 'woc' })
    assert.equal((await call('GET', box.woc(`/tx/${tx.txid}/hex`))).text, tx.hex)
  })

  it('takes a transaction behind a scripted failure when the fault says take', async () => {
    await fault({ service: 'woc', path: '/v1/bsv/main/tx/raw', status: 502, take: true })
    const coin = coinsOf(await box.state(), alice.address)[0]
    const tx = await payment({ coin, key: alice, payee: bob.address, amount: 1000 })
    assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })).status, 502)
    assert.ok((await box.state()).mempool.includes(tx.txid))
    assert.equal((await call('GET', box.woc(`/tx/${tx.txid}/hex`))).text, tx.hex)
  })

  it('shows a transaction to a service its lag later', async () => {
    await box.control('POST', 'lag', { service: 'onesat', ms: 300 })
    const tx = await pay('woc')
    assert.equal((await call('GET', box.onesat(`/api/txos/${tx.txid}_0`))).status, 404)
    await sleep(350)
    assert.equal((await call('GET', box.onesat(`/api/txos/${tx.txid}_0`))).status, 200)
  })

  it('answers 429 then success', async () => {
    const balance = box.woc(`/address/${alice.address}/balance`)
    await fault({ service: 'woc', path: `/v1/bsv/main/address/${alice.address}/balance`, status: 429 })
    assert.equal((await call('GET', balance)).status, 429)
    assert.deepEqual((await call('GET', balance)).json, { confirmed: 170000, unconfirmed: 0 })

    await box.control('POST', 'rate-limit', { service: 'woc', per_second: 2 })
    const statuses = []
    for (let i = 0; i < 3; i++) statuses.push((await call('GET', balance)).status)
    assert.deepEqual(statuses, [200, 200, 429])
    await sleep(1050)
    assert.equal((await call('GET', balance)).status, 200)
  })

  // GET on the given agent (node:http), for control over which connection a request takes.
  function getOn (agent, url) {
    return new Promise((resolve, reject) => {
      http.get(url, { agent }, res => {
        res.resume()
        res.on('end', () => resolve(res.statusCode))
      }).on('error', reject)
    })
  }

  it('logs requests with their connections and the most in flight', async () => {
    await box.control('POST', 'latency', { service: 'arc', ms: 150 })
    const url = box.arc(`/v1/tx/${'00'.repeat(32)}`)
    const agents = [1, 2, 3].map(() => new http.Agent({ keepAlive: true, maxSockets: 1 }))
    const started = Date.now()
    assert.deepEqual(await Promise.all(agents.map(agent => getOn(agent, url))), [404, 404, 404])
    assert.ok(Date.now() - started >= 150)
    assert.equal(await getOn(agents[0], url), 404)  // again on the first agent's kept-alive connection
    agents.forEach(agent => agent.destroy())

    const log = (await box.control('GET', 'log?service=arc')).json
    assert.equal(log.services.arc.max_in_flight, 3)
    const seen = log.requests.map(r => [r.method, r.path, r.status])
    assert.deepEqual(seen, Array(4).fill(['GET', new URL(url).pathname, 404]))
    const firstThree = new Set(log.requests.slice(0, 3).map(r => r.connection))
    assert.equal(firstThree.size, 3)
    assert.ok(firstThree.has(log.requests[3].connection))
  })

  it('answers QX submits on one kept-alive connection', async () => {
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 })
    const post = doc => new Promise((resolve, reject) => {
      const req = http.request(box.home('/qx/submit'), { method: 'POST', agent }, res => {
        let body = ''
        res.on('data', chunk => { body += chunk })
        res.on('end', () => resolve(JSON.parse(body)))
      })
      req.on('error', reject)
      req.end(JSON.stringify(doc))
    })
    const coin = coinsOf(await box.state(), alice.address)[0]
    const tx = await payment({ coin, key: alice, payee: bob.address, amount: 1000 })
    assert.deepEqual(await post({ txhex: tx.hex }), { ok: true, txid: tx.txid })
    assert.deepEqual(await post({ txhex: tx.hex }), { ok: false, txid: tx.txid, error: 'txn-already-known' })
    agent.destroy()
    const log = (await box.control('GET', 'log?service=home')).json.requests
    assert.equal(log.length, 2)
    assert.equal(log[0].connection, log[1].connection)
  })

  it('drops a connection, or holds a request without effect, or answers late after the effect', async () => {
    await fault({ service: 'woc', path: '/v1/bsv/main/chain/info', kind: 'drop' })
    await assert.rejects(call('GET', box.woc('/chain/info')))

    const coin = coinsOf(await box.state(), alice.address)[0]
    const held = await payment({ coin, key: alice, payee: bob.address, amount: 1000 })
    await fault({ service: 'woc', path: '/v1/bsv/main/tx/raw', kind: 'timeout' })
    await assert.rejects(call('POST', box.woc('/tx/raw'), { txhex: held.hex }, { signal: AbortSignal.timeout(150) }))
    assert.ok(!(await box.state()).accepted.some(a => a.txid === held.txid))

    await fault({ service: 'woc', path: '/v1/bsv/main/tx/raw', kind: 'late', delay_ms: 400 })
    await assert.rejects(call('POST', box.woc('/tx/raw'), { txhex: held.hex }, { signal: AbortSignal.timeout(150) }))
    assert.ok((await box.state()).accepted.some(a => a.txid === held.txid))
  })

  it('mines on a timer', async () => {
    const start = (await box.state()).height
    await box.control('POST', 'auto-mine', { interval_ms: 40 })
    await sleep(150)
    await box.control('POST', 'auto-mine', { interval_ms: 0 })
    assert.ok((await box.state()).height >= start + 2)
  })
})
