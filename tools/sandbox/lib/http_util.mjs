// Small pieces shared by the services: answers, a route table matched by regular expression,
// and the request body reader.

export const BODY_CAP = 32 * 1024 * 1024

export function json (doc, status = 200) {
  return { status, body: JSON.stringify(doc), type: 'application/json; charset=utf-8' }
}

export function text (status, body) {
  return { status, body: String(body), type: 'text/plain; charset=utf-8' }
}

export function bytes (body, type = 'application/octet-stream') {
  return { status: 200, body, type }
}

export const notFound = () => text(404, 'Not Found')

// A route table: add(method, pattern, handler) where the pattern's groups become ctx.params.
export function newRouter () {
  const routes = []
  return {
    add (method, pattern, handler) {
      routes.push({ method, pattern, handler })
    },
    find (method, path) {
      for (const route of routes) {
        if (route.method !== method) continue
        const m = route.pattern.exec(path)
        if (m) return { handler: route.handler, params: m.slice(1).map(decodeURIComponent) }
      }
      return null
    }
  }
}

// The whole body of the request, or null when it is larger than BODY_CAP.
export function readBody (req) {
  return new Promise((resolve, reject) => {
    const parts = []
    let size = 0
    req.on('data', chunk => {
      size += chunk.length
      if (size <= BODY_CAP) parts.push(chunk)
    })
    req.on('end', () => resolve(size <= BODY_CAP ? Buffer.concat(parts) : null))
    req.on('error', reject)
  })
}

// The body as a JSON object, or null.
export function bodyJson (body) {
  try {
    const doc = JSON.parse(body.toString('utf8'))
    return doc && typeof doc === 'object' ? doc : null
  } catch {
    return null
  }
}

// A non-negative integer query parameter, or the fallback.
export function queryInt (query, name, fallback) {
  const value = query.get(name)
  if (value === null || !/^\d+$/.test(value)) return fallback
  return Number(value)
}
