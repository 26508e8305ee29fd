// Where origins and tokens go: satoshi order decides whether a picture keeps its origin, and a
// token transfer stands only when its inputs cover it.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import {
  call, coinsOf, inscriptionScript, keyAt, openSandbox, p2pkhScript, signedTx, walletNamed
} from '../testkit/helpers.mjs'

const FUNDS = "m/44'/236'/1'/0/0"
const ORDS = "m/44'/236'/5'/0/0"

describe('origins and tokens', () => {
  let box, alice, aliceOrds, bobOrds
  before(async () => { box = await openSandbox() })
  after(() => box.close())
  beforeEach(async () => {
    await box.reset()
    alice = keyAt(box.info, 'alice', FUNDS)
    aliceOrds = keyAt(box.info, 'alice', ORDS)
    bobOrds = keyAt(box.info, 'bob', ORDS)
  })

  async function outputScript (outpoint) {
    const [txid, vout] = outpoint.split('_')
    const doc = (await call('GET', box.woc(`/tx/${txid}`))).json
    return Buffer.from(doc.vout[Number(vout)].scriptPubKey.hex, 'hex')
  }

  // A 1-sat input held by alice's ordinals key.
  async function ordInput (outpoint) {
    const [txid, vout] = outpoint.split('_')
    return { txid, vout: Number(vout), satoshis: 1, script: await outputScript(outpoint), key: aliceOrds.privateKey }
  }

  async function fundsInput () {
    const coin = coinsOf(await box.state(), alice.address)[0]
    return { ...coin, script: p2pkhScript(alice.address), key: alice.privateKey }
  }

  async function submit (inputs, outputs) {
    const tx = await signedTx(inputs, outputs)
    const answer = await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })
    assert.equal(answer.status, 200, answer.text)
    return tx.txid
  }

  const picture = () => walletNamed(box.info, 'alice').pictures[0].origins[0]
  const change = (funds, spent) => ({ satoshis: funds.satoshis - spent - 500, script: p2pkhScript(alice.address) })

  it('keeps the origin of a picture sent as input 0 into a 1-sat output 0', async () => {
    const origin = picture()
    const funds = await fundsInput()
    const txid = await submit([await ordInput(origin), funds],
      [{ satoshis: 1, script: p2pkhScript(bobOrds.address) }, change(funds, 0)])

    const state = await box.state()
    const place = state.origins.find(o => o.origin === origin)
    assert.deepEqual([place.outpoint, place.owner, place.burned], [`${txid}_0`, bobOrds.address, false])
    assert.deepEqual(state.burned_origins, [])
    const bobs = (await call('GET', box.onesat(`/api/txos/address/${bobOrds.address}/unspent`))).json
    const moved = bobs.find(t => t.outpoint === `${txid}_0`)
    assert.equal(moved.origin.outpoint, origin)
    assert.equal(moved.origin.data.map.name, 'Blue square')
    const alices = (await call('GET', box.onesat(`/api/txos/address/${aliceOrds.address}/unspent`))).json
    assert.ok(!alices.some(t => t.origin?.outpoint === origin))
    const content = await call('GET', box.onesat(`/content/${origin}`))
    assert.deepEqual([...content.body.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47])
    assert.equal((await call('GET', box.onesat(`/api/txos/${origin}`))).json.spend, txid)
  })

  it('burns the origin of a picture whose satoshi lands in a 5,000-sat output', async () => {
    const origin = picture()
    const funds = await fundsInput()
    const txid = await submit([await ordInput(origin), funds],
      [{ satoshis: 5000, script: p2pkhScript(bobOrds.address) }, change(funds, 4999)])

    const state = await box.state()
    assert.deepEqual(state.burned_origins.map(b => [b.origin, b.txid, b.vout]), [[origin, txid, 0]])
    assert.equal(state.origins.find(o => o.origin === origin).burned, true)
    const bobs = (await call('GET', box.onesat(`/api/txos/address/${bobOrds.address}/unspent`))).json
    assert.ok(!bobs.some(t => t.txid === txid))
  })

  const tokenTransfer = (id, amt, address) => {
    const body = Buffer.from(JSON.stringify({ p: 'bsv-20', op: 'transfer', id, amt }))
    return { satoshis: 1, script: inscriptionScript(address, 'application/bsv-20', body) }
  }

  function lots () {
    const token = box.info.tokens[0]
    const mine = token.lots.filter(l => l.wallet === 'alice')
    return { id: token.id, lot400: mine.find(l => l.amt === '400'), lot250: mine.find(l => l.amt === '250') }
  }

  it('moves tokens when the inputs cover the transfers', async () => {
    const { id, lot400, lot250 } = lots()
    const before = (await box.state()).tokens
    const funds = await fundsInput()
    const txid = await submit([await ordInput(lot400.outpoint), await ordInput(lot250.outpoint), funds],
      [tokenTransfer(id, '500', bobOrds.address), tokenTransfer(id, '150', aliceOrds.address), change(funds, 0)])

    const state = await box.state()
    assert.equal(state.tokens[bobOrds.address][id], String(BigInt(before[bobOrds.address][id]) + 500n))
    assert.equal(state.tokens[aliceOrds.address][id], String(BigInt(before[aliceOrds.address][id]) - 500n))
    assert.deepEqual([state.burned_tokens, state.invalid_transfers], [[], []])
    const bobs = (await call('GET', box.onesat(`/api/bsv20/${bobOrds.address}/unspent`))).json
    assert.deepEqual(bobs.filter(t => t.txid === txid).map(t => [t.outpoint, t.id, t.amt]), [[`${txid}_0`, id, '500']])
  })

  it('burns the inputs of a token transfer above them', async () => {
    const { id, lot400 } = lots()
    const before = (await box.state()).tokens
    const funds = await fundsInput()
    const txid = await submit([await ordInput(lot400.outpoint), funds],
      [tokenTransfer(id, '500', bobOrds.address), change(funds, 0)])

    const state = await box.state()
    assert.equal(state.tokens[bobOrds.address][id], before[bobOrds.address][id])
    assert.equal(state.tokens[aliceOrds.address][id], String(BigInt(before[aliceOrds.address][id]) - 400n))
    assert.deepEqual(state.burned_tokens.map(b => [b.id, b.amt, b.txid]), [[id, '400', txid]])
    assert.deepEqual(state.invalid_transfers.map(t => [t.txid, t.wanted, t.had]), [[txid, '500', '400']])
    const bobs = (await call('GET', box.onesat(`/api/bsv20/${bobOrds.address}/unspent`))).json
    assert.ok(!bobs.some(t => t.txid === txid))
  })
})
