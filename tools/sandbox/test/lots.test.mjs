// The seeded lots scenario and the sandbox pieces its tests lean on: outputs moved away in the
// scenario and between runs, an unconfirmed transfer in, one address whose listing pages, a
// token split over two addresses, and a listing element of the wrong JSON type.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { after, before, beforeEach, describe, it } from 'node:test'
import { call, keyAt, openSandbox, walletNamed } from '../testkit/helpers.mjs'

const RECEIVE = n => `m/44'/236'/5'/0/${n}`

describe('lots scenario', () => {
  let box
  before(async () => { box = await openSandbox('lots_seeded') })
  beforeEach(async () => { await box.reset({ scenario: 'lots_seeded' }) })
  after(() => box.close())

  const alice = n => keyAt(box.info, 'alice', RECEIVE(n)).address
  const bob = () => keyAt(box.info, 'bob', RECEIVE(0)).address
  const txos = address => `/api/txos/address/${address}/unspent`
  const tokens = address => `/api/bsv20/${address}/unspent`
  const get = async path => (await call('GET', box.onesat(path))).json

  it('pages the busy address with a short last page, the unconfirmed gift and the certificate on it', async () => {
    const pages = []
    for (let offset = 0; ; offset += 100) {
      pages.push(await get(`${txos(alice(1))}?limit=100&offset=${offset}`))
      if (pages.at(-1).length < 100) break
    }
    assert.deepEqual(pages.map(p => p.length), [100, 7])
    const gift = box.info.moves.find(m => !m.mined)
    const listed = pages.flat()
    assert.equal(listed.find(t => t.outpoint === gift.outpoint).height, 0)
    const cert = listed.find(t => t.txid === box.info.certificates[0].txid)
    assert.equal(typeof cert.height, 'number')
    assert.ok(cert.height > 0)
    assert.ok(listed.some(t => t.txid === box.info.certificates[0].txid))
    assert.equal(new Set(listed.map(t => t.outpoint)).size, 107)
  })

  it('gives a plain 1-sat output an origin of its own without data, a bigger one none', async () => {
    const [local] = walletNamed(box.info, 'alice').coins[1].outpoints
    const txo = await get(`/api/txos/${local}`)
    assert.deepEqual([txo.origin, txo.data], [{ outpoint: local }, undefined])
    const funds = walletNamed(box.info, 'alice').coins[0].outpoints[0]
    assert.equal((await get(`/api/txos/${funds}`)).origin, undefined)
  })

  it('has sent a picture and a token output away before the first block', async () => {
    const [picture, token] = box.info.moves.filter(m => m.mined)
    const sent = walletNamed(box.info, 'alice').pictures[6].origins[0]
    assert.equal(picture.from, sent)
    assert.deepEqual([picture.to, token.to], [bob(), bob()])
    assert.equal((await get(`/api/txos/${sent}`)).spend, picture.txid)
    assert.equal((await get(`/api/txos/${picture.outpoint}`)).origin.outpoint, sent)
    assert.equal((await get(txos(alice(0)))).some(t => t.outpoint === sent), false)
    const state = await box.state()
    const id = box.info.tokens[0].id
    assert.deepEqual([state.tokens[alice(0)][id], state.tokens[alice(2)][id], state.tokens[bob()][id]],
      ['15', '5', '980'])
  })

  it('lists the token at two addresses, 10 and 5 at one and 5 at the other', async () => {
    const amounts = async address => (await get(tokens(address))).map(t => t.amt)
    assert.deepEqual(await amounts(alice(0)), ['10', '5'])
    assert.deepEqual(await amounts(alice(2)), ['5'])
  })

  it('keeps a deploy output whole at its owner when the scenario says so', async () => {
    const scenario = JSON.parse(readFileSync(new URL('../scenarios/lots_seeded.json', import.meta.url), 'utf8'))
    scenario.tokens.push({ wallet: 'alice', path: RECEIVE(0), sym: 'TCK', amt: '500', keep_deploy: true })
    const info = await box.reset({ scenario })
    const tck = info.tokens.find(t => t.sym === 'TCK')
    assert.deepEqual(tck.lots.map(l => [l.outpoint, l.amt]), [[tck.id, '500']])
    const listed = (await get(tokens(alice(0)))).find(t => t.outpoint === tck.id)
    assert.deepEqual([listed.amt, listed.op, listed.sym], ['500', 'deploy+mint', 'TCK'])
  })

  it('sends an output away on request, mined or waiting, and refuses a spent or unknown one', async () => {
    const lot = box.info.tokens[0].lots[2].outpoint
    const moved = await box.control('POST', 'send-away', { outpoint: lot, to: bob() })
    assert.equal(moved.status, 200)
    assert.equal((await get(`/api/txos/${lot}`)).spend, moved.json.txid)
    assert.deepEqual((await get(tokens(alice(2)))), [])
    assert.deepEqual((await box.state()).mempool, [box.info.moves[2].txid, moved.json.txid])

    const picture = walletNamed(box.info, 'alice').pictures[1].origins[0]
    const mined = await box.control('POST', 'send-away', { outpoint: picture, to: bob(), mine: true })
    assert.equal((await box.state()).mempool.length, 0)
    assert.equal((await call('GET', box.woc(`/tx/${mined.json.txid}`))).json.confirmations, 1)

    for (const doc of [{ outpoint: lot, to: bob() }, { outpoint: `${'ab'.repeat(32)}_0`, to: bob() },
      { outpoint: box.info.tokens[0].lots[0].outpoint, to: 'nobody' }, { outpoint: 5, to: bob() }]) {
      assert.equal((await box.control('POST', 'send-away', doc)).status, 400, JSON.stringify(doc))
    }
  })

  it('answers one listing with an element of the wrong JSON type, whole or in one member', async () => {
    const path = txos(alice(0))
    const plain = await get(path)
    await box.control('POST', 'fault', { service: 'onesat', path, kind: 'wrong_type', index: 1, member: 'txid' })
    const member = await get(path)
    assert.equal(member[1].txid, 12345)
    assert.deepEqual({ ...member[1], txid: plain[1].txid }, plain[1])
    await box.control('POST', 'fault', { service: 'onesat', path: tokens(alice(0)), kind: 'wrong_type' })
    assert.equal((await get(tokens(alice(0))))[0], 12345)
    assert.deepEqual(await get(path), plain)  // each fault used once
  })
})
