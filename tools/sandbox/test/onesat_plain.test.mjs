// The 1Sat txo listing with plain coins, as a scenario may ask for it.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { call, coinsOf, keyAt, openSandbox } from '../testkit/helpers.mjs'

const FUNDS = "m/44'/236'/1'/0/0"

describe('1Sat txos with plain coins', () => {
  let box
  before(async () => { box = await openSandbox('refresh_wallets') })
  after(() => box.close())

  it('lists every unspent output of the address when the scenario asks for it', async () => {
    const gwen = keyAt(box.info, 'gwen', FUNDS)
    const listed = (await call('GET', box.onesat(`/api/txos/address/${gwen.address}/unspent`))).json
    const expected = coinsOf(await box.state(), gwen.address).map(c => `${c.txid}_${c.vout}`).sort()
    assert.deepEqual(listed.map(t => t.outpoint).sort(), expected)
    assert.deepEqual(listed.map(t => t.satoshis).sort((a, b) => a - b), [20000, 50000])
    assert.ok(listed.every(t => t.origin === undefined))
  })

  it('keeps listing only 1-sat outputs otherwise', async () => {
    await box.reset({ scenario: 'basic' })
    const alice = keyAt(box.info, 'alice', FUNDS)
    const listed = (await call('GET', box.onesat(`/api/txos/address/${alice.address}/unspent`))).json
    assert.deepEqual(listed, [])
  })
})
