// The history scenario: posts dated back by their offsets, addresses named by wallet and path,
// and a buy offer carrying a real half-signed trade: the lot unsigned for the seller, the
// buyer's coin signed over the whole transaction (checked here by @bsv/sdk's interpreter).
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { LockingScript, Spend, Transaction } from '@bsv/sdk'
import { call, keyAt, openSandbox, p2pkhScript, walletNamed } from '../testkit/helpers.mjs'

const MAIN = "m/44'/236'/1'/0/0"
const ORD = "m/44'/236'/5'/0/0"
const FLAGS = ['SIGHASH_FORKID', 'UTXO_AFTER_GENESIS', 'STRICTENC', 'DERSIG', 'LOW_S', 'NULLDUMMY', 'MINIMALDATA',
  'SIGPUSHONLY', 'CLEANSTACK']

function payloadOfHex (hex) {
  const tx = Transaction.fromHex(hex)
  for (const out of tx.outputs) {
    const b = Buffer.from(out.lockingScript.toBinary())
    if (b[0] !== 0x00 || b[1] !== 0x6a) continue
    const body = b[2] === 0x4d ? b.subarray(5, 5 + b.readUInt16LE(3)) : b[2] === 0x4c ? b.subarray(4, 4 + b[3])
      : b.subarray(3, 3 + b[2])
    return JSON.parse(body.toString('utf8'))
  }
  return null
}

describe('history scenario', () => {
  let box
  before(async () => { box = await openSandbox('history') })
  after(() => box.close())

  const post = id => box.info.book.posts.find(p => p.id === id)
  const payload = async id => payloadOfHex((await call('GET', box.woc(`/tx/${post(id).txid}`))).json.hex)

  it('dates each post back by its offset from one seeding time', async () => {
    const older = await payload('f_harbour')
    const newer = await payload('f_meadow')
    assert.equal(newer.ts - older.ts, 518400 - 1800)
    assert.equal(older.ts, post('f_harbour').ts)
    assert.ok(Math.abs(newer.ts + 1800 - Date.now() / 1000) < 120)
  })

  it('names wallet addresses by their derivation path', async () => {
    const listing = await payload('l_beacon')
    assert.equal(listing.pay_addr, keyAt(box.info, 'sam', MAIN).address)
    assert.equal(listing.ord_addr, keyAt(box.info, 'sam', ORD).address)
  })

  it('carries an offer whose buyer coin is signed over the lot and the payment', async () => {
    const listing = await payload('l_beacon')
    const offer = await payload('b_beacon')
    const tx = Transaction.fromHex(offer.offer)
    const bea = walletNamed(box.info, 'bea').coins[0]
    assert.equal(tx.inputs.length, 2)
    assert.equal(`${tx.inputs[0].sourceTXID}_${tx.inputs[0].sourceOutputIndex}`, listing.utxo)
    assert.equal(tx.inputs[0].unlockingScript.toBinary().length, 0)
    assert.equal(`${tx.inputs[1].sourceTXID}_${tx.inputs[1].sourceOutputIndex}`, bea.outpoints[1])
    const outs = tx.outputs.map(o => [Number(o.satoshis), Buffer.from(o.lockingScript.toBinary()).toString('hex')])
    assert.deepEqual(outs, [
      [1, p2pkhScript(keyAt(box.info, 'bea', ORD).address).toString('hex')],
      [20000, p2pkhScript(listing.pay_addr).toString('hex')],
      [60000 - 20000 - 200, p2pkhScript(bea.address).toString('hex')]])
    const spend = input => new Spend({
      sourceTXID: tx.inputs[input].sourceTXID,
      sourceOutputIndex: tx.inputs[input].sourceOutputIndex,
      sourceSatoshis: 60000,
      lockingScript: LockingScript.fromBinary([...p2pkhScript(bea.address)]),
      transactionVersion: tx.version,
      otherInputs: tx.inputs.filter((_, j) => j !== input),
      outputs: tx.outputs,
      inputIndex: input,
      unlockingScript: tx.inputs[input].unlockingScript,
      inputSequence: tx.inputs[input].sequence,
      lockTime: tx.lockTime,
      verifyFlags: FLAGS
    })
    assert.equal(spend(1).validate(), true)
    // Other offers keep their placeholder.
    assert.equal((await payload('b_willow')).offer, '00')
  })

  it('leaves the offer coin unspent on the chain', async () => {
    const state = await box.state()
    const bea = walletNamed(box.info, 'bea').coins[0]
    const held = (state.utxos[bea.address] ?? []).map(u => `${u.txid}_${u.vout}`)
    assert.ok(held.includes(bea.outpoints[1]), JSON.stringify(state.utxos[bea.address]))
  })
})
