// Payments judged by the network: a valid one is taken and seen on every service; each fault
// is refused with the node's word and changes nothing.
import assert from 'node:assert/strict'
import { LockingScript, Spend, Transaction } from '@bsv/sdk'
import { after, before, beforeEach, describe, it } from 'node:test'
import {
  call, coinsOf, hashesToTxid, keyAt, openSandbox, payment, p2pkhScript, signedTx, signedWithoutForkId, walletNamed
} from '../testkit/helpers.mjs'

const FUNDS = "m/44'/236'/1'/0/0"

describe('payments', () => {
  let box, alice, bob
  before(async () => { box = await openSandbox() })
  after(() => box.close())
  beforeEach(async () => {
    await box.reset()
    alice = keyAt(box.info, 'alice', FUNDS)
    bob = keyAt(box.info, 'bob', FUNDS)
  })

  async function aliceCoin () {
    return coinsOf(await box.state(), alice.address)[0]
  }

  it('seeds are real transactions: their hex hashes to their txid', async () => {
    const state = await box.state()
    assert.ok(state.accepted.length >= 5)
    for (const { txid } of state.accepted) {
      const hex = await call('GET', box.woc(`/tx/${txid}/hex`))
      assert.equal(hex.status, 200)
      assert.equal(hashesToTxid(hex.text), txid)
    }
  })

  it('counts what the accepted payments left for the miners, seeds aside', async () => {
    assert.equal((await box.state()).miner_fees, 0)
    const coin = await aliceCoin()
    const tx = await payment({ coin, key: alice, payee: bob.address, amount: 12345 })
    assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })).status, 200)
    const paid = Transaction.fromHex(tx.hex).outputs.reduce((sum, o) => sum + Number(o.satoshis), 0)
    assert.ok(coin.satoshis - paid > 0)
    assert.equal((await box.state()).miner_fees, coin.satoshis - paid)
  })

  it('takes a valid payment and every service sees it', async () => {
    const coin = await aliceCoin()
    const tx = await payment({ coin, key: alice, payee: bob.address, amount: 12345 })
    const taken = await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })
    assert.equal(taken.status, 200, taken.text)
    assert.equal(taken.json, tx.txid)

    assert.equal((await call('GET', box.woc(`/tx/${tx.txid}/hex`))).text, tx.hex)
    const onesat = await call('GET', box.onesat(`/api/txos/${tx.txid}_0`))
    assert.equal(onesat.json.owner, bob.address)
    assert.equal((await call('GET', box.arc(`/v1/tx/${tx.txid}`))).json.txStatus, 'SEEN_ON_NETWORK')
    assert.equal((await call('GET', box.home(`/qx/tx/${tx.txid}`))).json.txid, tx.txid)
    const bobs = await call('GET', box.woc(`/address/${bob.address}/unconfirmed/unspent`))
    assert.deepEqual(bobs.json.result.map(c => [c.tx_hash, c.tx_pos, c.value]), [[tx.txid, 0, 12345]])
    const spent = await call('GET', box.woc(`/tx/${coin.txid}/${coin.vout}/spent`))
    assert.equal(spent.json.txid, tx.txid)

    const state = await box.state()
    assert.deepEqual(state.accepted.at(-1), { txid: tx.txid, service: 'woc', height: 0, seed: false })
    assert.ok(!coinsOf(state, alice.address).some(c => c.txid === coin.txid && c.vout === coin.vout))

    const again = await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })
    assert.equal(again.status, 400)
    assert.match(again.text, /txn-already-known/)
    const arcAgain = await call('POST', box.arc('/v1/tx'), { rawTx: tx.hex })
    assert.equal(arcAgain.json.extraInfo, 'txn-already-known')
    assert.equal((await call('POST', box.home('/qx/submit'), { txhex: tx.hex })).json.ok, false)

    const mined = await box.control('POST', 'mine', {})
    assert.deepEqual(mined.json.blocks[0].txids, [tx.txid])
    const confirmed = await call('GET', box.woc(`/address/${bob.address}/unspent`))
    assert.deepEqual(confirmed.json.filter(c => c.tx_hash === tx.txid).map(c => c.height), [mined.json.height])
    assert.equal((await call('GET', box.arc(`/v1/tx/${tx.txid}`))).json.txStatus, 'MINED')
  })

  // Each case builds its transaction from alice's largest coin (and the state) and names the word.
  const refusals = [
    {
      name: 'a bad signature',
      word: 'mandatory-script-verify-flag-failed',
      build: async (coin) => {
        const signed = await payment({ coin, key: alice, payee: bob.address, amount: 1000 })
        const parsed = Transaction.fromHex(signed.hex)
        // The signature no longer covers what the transaction says.
        const outputs = parsed.outputs.map((o, n) => ({ ...o, satoshis: n === 0 ? o.satoshis - 1 : o.satoshis }))
        const tx = new Transaction(parsed.version, parsed.inputs, outputs, parsed.lockTime)
        return { hex: tx.toHex(), txid: tx.id('hex') }
      }
    },
    {
      name: 'an input amount 1 sat off',
      word: 'mandatory-script-verify-flag-failed',
      build: async (coin) =>
        payment({ coin, key: alice, payee: bob.address, amount: 1000, signSatoshis: coin.satoshis + 1 })
    },
    {
      name: 'a double spend',
      word: 'txn-mempool-conflict',
      build: async (coin) => {
        const first = await payment({ coin, key: alice, payee: bob.address, amount: 1000 })
        assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: first.hex })).status, 200)
        return payment({ coin, key: alice, payee: bob.address, amount: 2000 })
      }
    },
    {
      name: 'a spend of a mined-away coin',
      word: 'Missing inputs',
      build: async (coin) => {
        const first = await payment({ coin, key: alice, payee: bob.address, amount: 1000 })
        assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: first.hex })).status, 200)
        await box.control('POST', 'mine', {})
        return payment({ coin, key: alice, payee: bob.address, amount: 2000 })
      }
    },
    {
      name: 'an unknown input',
      word: 'Missing inputs',
      build: async (coin) =>
        payment({ coin: { ...coin, txid: 'ab'.repeat(32) }, key: alice, payee: bob.address, amount: 1000 })
    },
    {
      name: 'a fee one satoshi below the rate',
      word: 'min relay fee not met',
      build: async (coin) => {
        const probe = await payment({ coin, key: alice, payee: bob.address, amount: 1000, fee: 0 })
        const need = Math.ceil(probe.size * 100 / 1000)
        return payment({ coin, key: alice, payee: bob.address, amount: 1000, fee: need - 1 })
      }
    },
    {
      name: 'a zero-value payment output',
      word: 'dust',
      build: async (coin) => signedTx([{ ...coin, script: p2pkhScript(alice.address), key: alice.privateKey }],
        [{ satoshis: 0, script: p2pkhScript(bob.address) },
          { satoshis: coin.satoshis - 300, script: p2pkhScript(alice.address) }])
    }
  ]

  for (const c of refusals) {
    it(`refuses ${c.name} with "${c.word}" and changes nothing`, async () => {
      const tx = await c.build(await aliceCoin())
      const before = await box.state()
      for (const [service, url, body] of [
        ['woc', box.woc('/tx/raw'), { txhex: tx.hex }],
        ['arc', box.arc('/v1/tx'), { rawTx: tx.hex }],
        ['home', box.home('/qx/submit'), { txhex: tx.hex }]
      ]) {
        const answer = await call('POST', url, body)
        const said = service === 'woc' ? answer.text : service === 'arc' ? answer.json.extraInfo : answer.json.error
        assert.ok(said.startsWith(c.word), `${service} said ${said}`)
        if (service === 'woc') assert.equal(answer.status, 400)
        if (service === 'home') assert.equal(answer.json.ok, false)
      }
      const after = await box.state()
      assert.deepEqual({ ...after, refused: [] }, { ...before, refused: [] })
      assert.deepEqual(after.refused.slice(-3).map(r => [r.service, r.txid]),
        [['woc', tx.txid], ['arc', tx.txid], ['home', tx.txid]])
      assert.equal((await call('GET', box.woc(`/tx/${tx.txid}`))).status, 404)
    })
  }

  it('refuses a signature without SIGHASH_FORKID that the SDK\'s default rules take', async () => {
    const coin = await aliceCoin()
    const input = { ...coin, script: p2pkhScript(alice.address), key: alice.privateKey }
    const outputs = [{ satoshis: coin.satoshis - 300, script: p2pkhScript(bob.address) }]
    const { hex, txid, tx } = await signedWithoutForkId(input, outputs)
    const defaultRules = new Spend({
      sourceTXID: coin.txid, sourceOutputIndex: coin.vout, sourceSatoshis: coin.satoshis,
      lockingScript: LockingScript.fromBinary([...input.script]), transactionVersion: tx.version, otherInputs: [],
      outputs: tx.outputs, inputIndex: 0, unlockingScript: tx.inputs[0].unlockingScript, inputSequence: 0xffffffff,
      lockTime: tx.lockTime
    })
    assert.equal(defaultRules.validate(), true)
    const answer = await call('POST', box.woc('/tx/raw'), { txhex: hex })
    assert.equal(answer.status, 400)
    assert.match(answer.text, /^mandatory-script-verify-flag-failed/)
    assert.equal((await box.state()).refused.at(-1).txid, txid)
  })

  it('judges the fee at the rate set', async () => {
    const coin = await aliceCoin()
    const tx = await payment({ coin, key: alice, payee: bob.address, amount: 1000, fee: 100 })
    assert.equal((await box.control('POST', 'fee-rate', { sat_per_kb: 1000 })).status, 200)
    assert.match((await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })).text, /^min relay fee not met/)
    await box.control('POST', 'fee-rate', { sat_per_kb: 100 })
    assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })).status, 200)
  })

  it('takes a 0-sat data output', async () => {
    const coin = await aliceCoin()
    const data = Buffer.concat([Buffer.from([0x00, 0x6a, 0x05]), Buffer.from('hello')])
    const tx = await signedTx([{ ...coin, script: p2pkhScript(alice.address), key: alice.privateKey }],
      [{ satoshis: 0, script: data }, { satoshis: coin.satoshis - 300, script: p2pkhScript(alice.address) }])
    assert.equal((await call('POST', box.woc('/tx/raw'), { txhex: tx.hex })).status, 200)
  })

  it('answers a bsvalias identity with the key at the identity path', async () => {
    const alicePub = walletNamed(box.info, 'alice').identity.pubkey
    assert.equal(keyAt(box.info, 'alice', "m/44'/236'/100'/0/0").pubHex, alicePub)
    assert.equal((await call('GET', box.home('/api/bsvalias/id/Alice@orvanet.net'))).json.pubkey, alicePub)
    assert.equal((await call('GET', box.home('/api/bsvalias/id/nobody@orvanet.net'))).status, 404)
  })
})
