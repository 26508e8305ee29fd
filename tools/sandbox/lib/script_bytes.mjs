// Reading and writing the few script shapes the sandbox cares about: P2PKH, data outputs,
// 1Sat inscription envelopes and MAP metadata. Scripts are Buffers; a short reader of our own
// walks them, since an indexer must see every push, also those after an OP_RETURN.
import { Utils } from '@bsv/sdk'

const OP_0 = 0x00
const OP_PUSHDATA1 = 0x4c
const OP_PUSHDATA2 = 0x4d
const OP_PUSHDATA4 = 0x4e
const OP_1 = 0x51
const OP_16 = 0x60
const OP_IF = 0x63
const OP_ENDIF = 0x68
const OP_RETURN = 0x6a
const OP_DUP = 0x76
const OP_EQUALVERIFY = 0x88
const OP_HASH160 = 0xa9
const OP_CHECKSIG = 0xac

// The prefix that marks MAP metadata after an OP_RETURN.
export const MAP_PREFIX = '1PuQa7K62MiKCtssSLKy1kh56WWU7MtUR5'

// Splits a script into chunks {op, data}; data is a Buffer for pushes (OP_0 gives an empty one).
// A push running past the end closes the list there.
export function scriptChunks (script) {
  const chunks = []
  let i = 0
  while (i < script.length) {
    const op = script[i++]
    let len = -1
    if (op > 0 && op < OP_PUSHDATA1) len = op
    else if (op === OP_PUSHDATA1 && i + 1 <= script.length) { len = script[i]; i += 1 }
    else if (op === OP_PUSHDATA2 && i + 2 <= script.length) { len = script.readUInt16LE(i); i += 2 }
    else if (op === OP_PUSHDATA4 && i + 4 <= script.length) { len = script.readUInt32LE(i); i += 4 }
    else if (op >= OP_PUSHDATA1 && op <= OP_PUSHDATA4) break
    if (len < 0) {
      chunks.push({ op, data: op === OP_0 ? Buffer.alloc(0) : null })
      continue
    }
    if (i + len > script.length) break
    chunks.push({ op, data: script.subarray(i, i + len) })
    i += len
  }
  return chunks
}

export function pushData (data) {
  const body = Buffer.isBuffer(data) ? data : Buffer.from(data)
  let head
  if (body.length === 0) head = Buffer.from([OP_0])
  else if (body.length < OP_PUSHDATA1) head = Buffer.from([body.length])
  else if (body.length <= 0xff) head = Buffer.from([OP_PUSHDATA1, body.length])
  else if (body.length <= 0xffff) {
    head = Buffer.from([OP_PUSHDATA2, 0, 0])
    head.writeUInt16LE(body.length, 1)
  } else {
    head = Buffer.from([OP_PUSHDATA4, 0, 0, 0, 0])
    head.writeUInt32LE(body.length, 1)
  }
  return Buffer.concat([head, body])
}

export function addressFromHash (hash) {
  return Utils.toBase58Check([...hash], [0])
}

// The 20-byte key hash of a mainnet P2PKH address, or null.
export function hashFromAddress (address) {
  try {
    const { prefix, data } = Utils.fromBase58Check(address)
    if (prefix.length !== 1 || prefix[0] !== 0 || data.length !== 20) return null
    return Buffer.from(data)
  } catch {
    return null
  }
}

export function p2pkhScript (address) {
  const hash = hashFromAddress(address)
  if (!hash) throw new Error(`not a P2PKH address: ${address}`)
  return Buffer.concat([Buffer.from([OP_DUP, OP_HASH160, 20]), hash, Buffer.from([OP_EQUALVERIFY, OP_CHECKSIG])])
}

function isP2pkhAt (chunks, i) {
  return i + 4 < chunks.length && chunks[i].op === OP_DUP && chunks[i + 1].op === OP_HASH160 &&
    chunks[i + 2].data?.length === 20 && chunks[i + 3].op === OP_EQUALVERIFY && chunks[i + 4].op === OP_CHECKSIG
}

// The address a script pays: a P2PKH part anywhere outside an inscription envelope (before or
// after it, as 1Sat outputs have it), and not in the data after an OP_RETURN. Null otherwise.
export function scriptAddress (script) {
  const chunks = scriptChunks(script)
  let depth = 0
  for (let i = 0; i < chunks.length; i++) {
    const op = chunks[i].op
    if (op === OP_IF) depth++
    else if (op === OP_ENDIF && depth > 0) depth--
    else if (op === OP_RETURN && depth === 0) return null
    else if (depth === 0 && isP2pkhAt(chunks, i)) return addressFromHash(chunks[i + 2].data)
  }
  return null
}

// A data output: OP_RETURN or OP_FALSE OP_RETURN first.
export function isDataScript (script) {
  return script[0] === OP_RETURN || (script[0] === OP_0 && script[1] === OP_RETURN)
}

function fieldNumber (chunk) {
  if (chunk.op >= OP_1 && chunk.op <= OP_16) return chunk.op - OP_1 + 1
  if (chunk.op === OP_0) return 0
  if (chunk.data && chunk.data.length === 1) return chunk.data[0]
  return -1
}

// The first inscription envelope, OP_FALSE OP_IF "ord" (field value)* OP_0 body OP_ENDIF, as
// {type, body}; field 1 is the content type. Null without one.
export function parseEnvelope (script) {
  const chunks = scriptChunks(script)
  for (let i = 0; i + 2 < chunks.length; i++) {
    if (chunks[i].op !== OP_0 || chunks[i + 1].op !== OP_IF) continue
    if (chunks[i + 2].data?.toString('latin1') !== 'ord') continue
    let type = ''
    let body = null
    let j = i + 3
    while (j < chunks.length && chunks[j].op !== OP_ENDIF) {
      const field = fieldNumber(chunks[j])
      const value = chunks[j + 1]
      if (!value) return null
      if (field === 0) body = value.data ?? Buffer.alloc(0)
      if (field === 1 && value.data) type = value.data.toString('utf8')
      j += 2
    }
    if (j >= chunks.length || body === null) return null
    return { type, body }
  }
  return null
}

// MAP metadata after an OP_RETURN (MAP_PREFIX "SET" key value ...), as an object; null without.
export function parseMap (script) {
  const chunks = scriptChunks(script)
  const start = chunks.findIndex((c, i) => c.op === OP_RETURN && chunks[i + 1]?.data?.toString() === MAP_PREFIX)
  if (start < 0 || chunks[start + 2]?.data?.toString() !== 'SET') return null
  const map = {}
  for (let i = start + 3; i + 1 < chunks.length; i += 2) {
    if (!chunks[i].data || !chunks[i + 1].data) break
    map[chunks[i].data.toString('utf8')] = chunks[i + 1].data.toString('utf8')
  }
  return map
}

// The envelope; a text, when given, goes in field 5 after the content type.
export function envelopeScript (type, body, text) {
  const textPart = text === undefined ? [] : [Buffer.from([OP_1 + 4]), pushData(text)]
  return Buffer.concat([
    Buffer.from([OP_0, OP_IF]), pushData('ord'), Buffer.from([OP_1]), pushData(type), ...textPart,
    Buffer.from([OP_0]), pushData(body), Buffer.from([OP_ENDIF])
  ])
}

export function mapScript (map) {
  const parts = [Buffer.from([OP_RETURN]), pushData(MAP_PREFIX), pushData('SET')]
  for (const [key, value] of Object.entries(map)) parts.push(pushData(key), pushData(String(value)))
  return Buffer.concat(parts)
}

// A 1Sat output: the envelope, then the owner's P2PKH part (or, with order "p2pkh_first", the
// P2PKH part first), then MAP metadata when given.
export function inscriptionScript (address, type, body, map, order = 'envelope_first', text = undefined) {
  const envelope = envelopeScript(type, body, text)
  const owner = p2pkhScript(address)
  const parts = order === 'p2pkh_first' ? [owner, envelope] : [envelope, owner]
  if (map && Object.keys(map).length > 0) parts.push(mapScript(map))
  return Buffer.concat(parts)
}

export function dataScript (text) {
  return Buffer.concat([Buffer.from([OP_0, OP_RETURN]), pushData(text)])
}
