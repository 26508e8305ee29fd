// The publisher's product page on the home server, as the program's update check reads it:
// GET /tovani/version.txt answers the page set with POST /_sandbox/product-page {body,
// redirects, type}, after that many redirects (/tovani/hop/1, /tovani/hop/2, ...); until one
// is set (and after a reset) it is not found.
import { bodyJson, json, notFound } from './http_util.mjs'

export const PRODUCT_PATH = '/tovani/version.txt'
const HOP = /^\/tovani\/hop\/([0-9]+)$/

function redirect (to) {
  return { status: 302, body: '', type: 'text/plain', headers: { Location: to } }
}

// The page after `done` redirects of the chain.
function pageAfter (ctx, done) {
  const page = ctx.sb.config.product
  if (!page) return notFound()
  if (done < page.redirects) return redirect(`/tovani/hop/${done + 1}`)
  return { status: 200, body: page.body, type: page.type }
}

export function addProductRoutes (router) {
  router.add('GET', new RegExp(`^${PRODUCT_PATH.replace(/\./g, '\\.')}$`), ctx => pageAfter(ctx, 0))
  router.add('GET', HOP, (ctx, [n]) => pageAfter(ctx, Number(n)))
}

// The control route's handler: {body: text, redirects: count (0), type: content type}.
export function setProductPage (ctx) {
  const doc = bodyJson(ctx.body) ?? {}
  const redirects = doc.redirects ?? 0
  if (typeof doc.body !== 'string') return json({ error: 'body must be a text' }, 400)
  if (!Number.isInteger(redirects) || redirects < 0 || redirects > 50) {
    return json({ error: 'redirects must be an integer from 0 to 50' }, 400)
  }
  const type = typeof doc.type === 'string' ? doc.type : 'text/html; charset=utf-8'
  ctx.sb.config.product = { body: doc.body, redirects, type }
  return json({ ok: true })
}
