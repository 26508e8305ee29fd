// The scenario pieces the inventory reads: both orders of a 1Sat output script, token transfer
// chains (hops) with and without an output of a foreign token, identity certificates paid next
// to the identity oracle, and the home server's list of the oracle's transactions.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { call, openSandbox, p2pkhScript, walletNamed } from '../testkit/helpers.mjs'
import { parseEnvelope } from '../lib/script_bytes.mjs'

const ORACLE = '1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH'

describe('inventory scenario', () => {
  let box
  before(async () => { box = await openSandbox('inventory') })
  after(() => box.close())

  async function script (outpoint) {
    const [txid, vout] = outpoint.split('_')
    const doc = (await call('GET', box.woc(`/tx/${txid}`))).json
    return Buffer.from(doc.vout[Number(vout)].scriptPubKey.hex, 'hex')
  }

  it('writes a picture in either script order, with the owner and origin seen by the index', async () => {
    const alice = walletNamed(box.info, 'alice')
    const [first, second] = alice.pictures.map(p => p.origins[0])
    const owner = p2pkhScript(alice.pictures[0].address)
    assert.equal((await script(first)).subarray(-25).equals(owner), true)
    assert.equal((await script(second)).subarray(0, 25).equals(owner), true)
    const txo = (await call('GET', box.onesat(`/api/txos/${second}`))).json
    assert.deepEqual([txo.owner, txo.origin.outpoint], [alice.pictures[0].address, second])
  })

  it('moves a token lot along its hops, each spending the one before, the last unspent', async () => {
    const [aaa, bbb, ccc] = box.info.tokens
    assert.deepEqual([aaa.hops.length, bbb.hops.length, ccc.hops.length], [2, 60, 1])
    let previous = aaa.lots[0].outpoint
    for (const hop of aaa.hops) {
      const [txid, vout] = previous.split('_')
      const spent = await call('GET', box.woc(`/tx/${txid}/${vout}/spent`))
      assert.equal(spent.json.txid, hop.split('_')[0])
      previous = hop
    }
    const [txid] = previous.split('_')
    assert.equal((await call('GET', box.woc(`/tx/${txid}/0/spent`))).status, 404)
    const hopTx = (await call('GET', box.woc(`/tx/${ccc.hops[0].split('_')[0]}`))).json
    const foreign = JSON.parse(parseEnvelope(Buffer.from(hopTx.vout[1].scriptPubKey.hex, 'hex')).body.toString())
    assert.notEqual(foreign.id, ccc.id)
    assert.equal((await script(bbb.hops[0])).subarray(0, 3).toString('hex'), '76a914')
  })

  it('lists the identity oracle\'s transactions, newest first, up to the limit', async () => {
    const certs = box.info.certificates
    assert.equal(certs.length, 8)
    const all = (await call('GET', box.home('/qx/oracle/ident/txids?limit=12'))).json.txids
    assert.deepEqual([...all].sort(), certs.map(c => c.txid).sort())
    const two = (await call('GET', box.home('/qx/oracle/ident/txids?limit=2'))).json.txids
    assert.deepEqual(two, all.slice(0, 2))
    const tx = (await call('GET', box.woc(`/tx/${certs[0].txid}`))).json
    assert.deepEqual(tx.vout[1].scriptPubKey.addresses, [ORACLE])
    assert.equal(tx.confirmations, 1)
  })

  it('carries a certificate\'s text field and keeps unmined certificates in the mempool', async () => {
    const third = box.info.certificates[2]
    const doc = (await call('GET', box.woc(`/tx/${third.txid}`))).json
    const hex = doc.vout[0].scriptPubKey.hex
    assert.ok(Buffer.from(hex, 'hex').includes(Buffer.from('{"name":"Club card"}')))
    const info = await box.reset({ scenario: 'inventory_mempool_certs' })
    assert.equal(info.certificates.filter(c => !c.mined).length, 14)
    const history = (await call('GET', box.woc(`/address/${ORACLE}/unconfirmed/history?limit=12`))).json
    assert.equal(history.result.length, 12)
    assert.equal(history.result.every(h => h.height === 0), true)
  })
})
