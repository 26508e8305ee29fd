// The book view's scenario: posts held back until a test seeds them through the control route,
// and offers made as unsigned transactions that spend a given picture origin.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import { Transaction } from '@bsv/sdk'
import { call, openSandbox } from '../testkit/helpers.mjs'

describe('book view scenario', () => {
  let box
  before(async () => { box = await openSandbox('book_view') })
  after(() => box.close())
  beforeEach(async () => { await box.reset({ scenario: 'book_view' }) })

  const oracleTxids = async () =>
    (await call('GET', box.home('/qx/oracle/tovani/txids?limit=2000&offset=0'))).json.txids
  const payloadOf = async txid => {
    const tx = (await call('GET', box.woc(`/tx/${txid}/hex`))).text
    const parsed = Transaction.fromHex(tx)
    // After OP_RETURN the rest of the script is one chunk: the push's length, then the JSON.
    const text = Buffer.from(parsed.outputs.at(-1).lockingScript.chunks.at(-1).data).toString('utf8')
    return JSON.parse(text.slice(text.indexOf('{')))
  }
  const origin = (name, i) => box.info.wallets.find(w => w.name === name).pictures.flatMap(p => p.origins)[i]

  it('holds later posts back until asked, then seeds each once', async () => {
    const before = await oracleTxids()
    assert.equal(box.info.book.posts.some(p => p.id === 'newer' || p.id === 'hit'), false)
    const seeded = await box.control('POST', 'book-post', { id: 'newer', mine: true })
    assert.equal(seeded.status, 200, seeded.text)
    const afterSeed = await oracleTxids()
    assert.equal(afterSeed.length, before.length + 1)
    assert.ok(afterSeed.includes(seeded.json.txid))
    assert.equal((await payloadOf(seeded.json.txid)).note, 'listed after the first load')
    assert.equal((await box.control('POST', 'book-post', { id: 'newer' })).status, 400)
    assert.equal((await box.control('POST', 'book-post', { id: 'png' })).status, 400)
    assert.equal((await box.control('POST', 'book-post', { id: 42 })).status, 400)
  })

  it('names a picture origin as the token icon', async () => {
    const deploy = box.info.tokens[0].id
    const raw = Buffer.from((await call('GET', box.onesat(`/content/${deploy}`))).body)
    assert.equal(JSON.parse(raw.toString('utf8')).icon, origin('sally', 1))
  })

  it('makes offers that spend the named origin with an empty unlocking script', async () => {
    const miss = box.info.book.posts.find(p => p.id === 'miss')
    const offer = Transaction.fromHex((await payloadOf(miss.txid)).offer)
    assert.equal(offer.inputs.length, 1)
    assert.equal(`${offer.inputs[0].sourceTXID}_${offer.inputs[0].sourceOutputIndex}`, origin('sally', 0))
    assert.equal(offer.inputs[0].unlockingScript.chunks.length, 0)
    const hit = await box.control('POST', 'book-post', { id: 'hit', mine: true })
    const spends = Transaction.fromHex((await payloadOf(hit.json.txid)).offer).inputs[0]
    assert.equal(`${spends.sourceTXID}_${spends.sourceOutputIndex}`, origin('demo', 0))
    assert.equal((await payloadOf(hit.json.txid)).listing, box.info.book.posts.find(p => p.id === 'mine').txid)
  })
})
