// The marketplace book in a scenario: posts are real transactions paying the oracle and carrying
// signed payloads (checked here with @bsv/sdk's verifier and an independent digest), and the
// home server's book routes answer from them: the QX pager, architects and freeze flags.
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { after, before, beforeEach, describe, it } from 'node:test'
import { BSM, PublicKey, Signature } from '@bsv/sdk'
import { call, openSandbox } from '../testkit/helpers.mjs'
import { envelope } from '../lib/book.mjs'

const ORACLE = '1Yb6MdzqAVsR4GmBk4b8sw7eqkAJF1w5m'

function sha256d (buf) {
  return createHash('sha256').update(createHash('sha256').update(buf).digest()).digest()
}

// The first push of an OP_FALSE OP_RETURN script, as text.
function dataOf (scriptHex) {
  const b = Buffer.from(scriptHex, 'hex')
  if (b[0] !== 0x00 || b[1] !== 0x6a) return null
  if (b[2] <= 75) return b.subarray(3, 3 + b[2]).toString('utf8')
  if (b[2] === 0x4c) return b.subarray(4, 4 + b[3]).toString('utf8')
  return b.subarray(5, 5 + b.readUInt16LE(3)).toString('utf8')
}

// Python-style compact sorted JSON, written apart from the sandbox's own.
function canonical (v) {
  if (Array.isArray(v)) return '[' + v.map(canonical).join(',') + ']'
  if (v && typeof v === 'object') {
    return '{' + Object.keys(v).sort().map(k => JSON.stringify(k) + ':' + canonical(v[k])).join(',') + '}'
  }
  return JSON.stringify(v)
}

describe('book', () => {
  let box
  before(async () => { box = await openSandbox('book_seeded') })
  after(() => box.close())
  beforeEach(async () => { await box.reset({ scenario: 'book_seeded' }) })

  const post = id => box.info.book.posts.find(p => p.id === id)
  const payloadOf = async txid => {
    const tx = (await call('GET', box.woc(`/tx/${txid}`))).json
    for (const out of tx.vout) {
      const text = dataOf(out.scriptPubKey.hex)
      if (text) return { tx, payload: JSON.parse(text) }
    }
    return { tx, payload: null }
  }

  it('serves each post with hex that hashes to its txid and a verifiable signature', async () => {
    const { tx, payload } = await payloadOf(post('l1').txid)
    assert.equal(Buffer.from(sha256d(Buffer.from(tx.hex, 'hex'))).reverse().toString('hex'), post('l1').txid)
    assert.equal(tx.vout[0].scriptPubKey.addresses[0], '1NMgyntLeqA1vKVz6jXiTEp1EnSaEwe4Qt')
    assert.equal(tx.vout[0].value, 0.01)
    assert.equal(tx.vout[1].scriptPubKey.addresses[0], ORACLE)
    const trade = { ...payload }
    for (const k of ['pubkey', 'sig', 'enc_pub']) delete trade[k]
    assert.equal(payload.enc_pub, createHash('sha256').update(canonical(trade)).digest('hex'))
    const sig = Signature.fromCompact([...Buffer.from(payload.sig, 'base64')], 'base64')
    assert.ok(BSM.verify([...Buffer.from(envelope(payload))], sig, PublicKey.fromString(payload.pubkey)))
    const forged = await payloadOf(post('forged_price').txid)
    assert.equal(forged.payload.sig, payload.sig)
    assert.equal(forged.payload.price_sats, 1)
  })

  it('signs bad and wrong-key posts as asked', async () => {
    const bad = (await payloadOf(post('bad_sig').txid)).payload
    const sig = Signature.fromCompact([...Buffer.from(bad.sig, 'base64')], 'base64')
    assert.equal(BSM.verify([...Buffer.from(envelope(bad))], sig, PublicKey.fromString(bad.pubkey)), false)
    const wrong = (await payloadOf(post('wrong_key').txid)).payload
    const sally = box.info.wallets.find(w => w.name === 'sally').identity.pubkey
    assert.notEqual(wrong.pubkey, sally)
    assert.equal(wrong.actor, 'sally')
    assert.equal((await payloadOf(post('feeless4').txid)).tx.vout.length, 4)
    assert.equal(post('ts0').ts, 0)
  })

  it('pages the QX txids of the oracle address', async () => {
    const all = (await call('GET', box.home('/qx/oracle/tovani/txids?limit=2000&offset=0'))).json
    assert.equal(all.txids.length, box.info.book.posts.length)
    assert.deepEqual(new Set(all.txids), new Set(box.info.book.posts.map(p => p.txid)))
    const page = (await call('GET', box.home('/qx/oracle/tovani/txids?limit=5&offset=30'))).json
    assert.deepEqual(page.txids, all.txids.slice(30, 35))
    const copy = (await call('GET', box.home(`/qx/tx/${post('l2').txid}`))).json
    assert.equal(copy.vout.length, 3)
  })

  it('answers the architects list and freeze flags, which the control route sets', async () => {
    const archie = box.info.wallets.find(w => w.name === 'archie').identity.pubkey
    assert.deepEqual((await call('GET', box.home('/api/paymail/architects'))).json, { pubkeys: [archie] })
    const mallory = box.info.wallets.find(w => w.name === 'mallory').identity.pubkey
    const frozen = (await call('GET', box.home(`/api/paymail/identity/${mallory}`))).json
    assert.equal(frozen.frozen, true)
    assert.equal(frozen.frozenNote, 'under review')
    assert.equal((await call('GET', box.home(`/api/paymail/identity/${archie}`))).json.frozen, false)
    assert.equal((await box.control('POST', 'freeze', { pubkey: archie, note: 'x' })).status, 200)
    assert.equal((await call('GET', box.home(`/api/paymail/identity/${archie}`))).json.frozen, true)
    assert.equal((await box.control('POST', 'freeze', { pubkey: 'nope' })).status, 400)
  })
})
