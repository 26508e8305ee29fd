// The product page the update check reads: not found until set, then the page after the set
// number of redirects, each hop a 302 to the next; a reset forgets it.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { call, openSandbox } from '../testkit/helpers.mjs'

describe('product page', () => {
  let box
  before(async () => { box = await openSandbox('basic') })
  after(() => box.close())

  it('is not found until set, and answers the page set', async () => {
    await box.reset({ scenario: 'basic' })
    assert.equal((await call('GET', box.home('/tovani/version.txt'))).status, 404)
    const page = '<p>Current Build: Version 0.004</p>'
    assert.equal((await box.control('POST', 'product-page', { body: page })).status, 200)
    const got = await call('GET', box.home('/tovani/version.txt'))
    assert.equal(got.status, 200)
    assert.equal(got.text, page)
    await box.reset({ scenario: 'basic' })
    assert.equal((await call('GET', box.home('/tovani/version.txt'))).status, 404)
  })

  it('walks the redirect chain hop by hop', async () => {
    await box.reset({ scenario: 'basic' })
    await box.control('POST', 'product-page', { body: 'Version 2', redirects: 6 })
    let path = '/tovani/version.txt'
    const hops = []
    for (;;) {
      const res = await fetch(box.home(path), { redirect: 'manual' })
      await res.arrayBuffer()
      if (res.status !== 302) {
        assert.equal(res.status, 200)
        break
      }
      path = res.headers.get('location')
      hops.push(path)
    }
    assert.deepEqual(hops, [1, 2, 3, 4, 5, 6].map(n => `/tovani/hop/${n}`))
    assert.equal((await call('GET', box.home('/tovani/version.txt'))).text, 'Version 2')
  })

  it('refuses a bad page', async () => {
    assert.equal((await box.control('POST', 'product-page', { redirects: 1 })).status, 400)
    assert.equal((await box.control('POST', 'product-page', { body: 'x', redirects: -1 })).status, 400)
  })
})
