// 1Sat origins. Satoshis keep their order through a transaction: the n-th satoshi of the
// inputs (in input order) becomes the n-th satoshi of the outputs, the rest goes to the fee.
// An inscribed satoshi keeps its origin only when it lands in a 1-sat output; anywhere else
// (a bigger output, or the fee) the origin is burned. An envelope in a 1-sat output that no
// origin reached makes a new origin there.
import { createHash } from 'node:crypto'
import { parseEnvelope, parseMap } from './script_bytes.mjs'

export function outKey (txid, vout) {
  return `${txid}_${vout}`
}

// The inscription's data as the index shows it: file type, size and hash, and the body as text
// or JSON when it reads as such.
export function inscriptionData (envelope) {
  const insc = {
    file: {
      type: envelope.type,
      size: envelope.body.length,
      hash: createHash('sha256').update(envelope.body).digest('hex')
    }
  }
  const text = envelope.body.toString('utf8')
  const readable = Buffer.from(text, 'utf8').equals(envelope.body)
  if (readable && (envelope.type.startsWith('text/') || envelope.type.includes('json') ||
      envelope.type.includes('bsv-20'))) {
    insc.text = text
    try {
      const json = JSON.parse(text)
      if (json && typeof json === 'object' && !Array.isArray(json)) insc.json = json
    } catch {}
  }
  return insc
}

// The data an output's own script carries: insc (envelope) and map (MAP metadata); null when
// neither.
export function scriptData (script) {
  const envelope = parseEnvelope(script)
  const map = parseMap(script)
  if (!envelope && !map) return null
  const data = {}
  if (envelope) data.insc = inscriptionData(envelope)
  if (map) data.map = map
  return data
}

function carriedOrigins (chain, record) {
  const carried = []
  let pos = 0
  for (const input of record.inputs) {
    const source = chain.txs.get(input.txid)?.outputs[input.vout]
    if (!source) continue  // a seed transaction's made-up funding input carries nothing
    const origin = chain.origins.get(outKey(input.txid, input.vout))
    if (origin) carried.push({ origin, pos })
    pos += source.satoshis
  }
  return carried
}

function outputAt (outputs, pos) {
  let start = 0
  for (let j = 0; j < outputs.length; j++) {
    if (pos >= start && pos < start + outputs[j].satoshis) return j
    start += outputs[j].satoshis
  }
  return -1
}

function burn (chain, record, origin, vout) {
  const satoshis = vout >= 0 ? record.outputs[vout].satoshis : 0
  chain.burnedOrigins.push({
    origin,
    txid: record.txid,
    vout: vout >= 0 ? vout : null,
    reason: vout >= 0 ? `its satoshi landed in a ${satoshis}-sat output` : 'its satoshi went to the fee'
  })
}

function newOrigin (chain, record, vout, envelope) {
  const origin = outKey(record.txid, vout)
  chain.origins.set(origin, origin)
  const script = record.outputs[vout].script
  chain.originInfo.set(origin, {
    origin,
    txid: record.txid,
    vout,
    num: chain.nextOriginNum++,
    type: envelope.type,
    body: envelope.body,
    data: scriptData(script)
  })
}

// Moves the origins that the record's inputs carry and makes the new ones.
export function indexOrigins (chain, record) {
  const taken = new Set()
  for (const { origin, pos } of carriedOrigins(chain, record)) {
    const vout = outputAt(record.outputs, pos)
    if (vout >= 0 && record.outputs[vout].satoshis === 1) {
      chain.origins.set(outKey(record.txid, vout), origin)
      taken.add(vout)
    } else {
      burn(chain, record, origin, vout)
    }
  }
  record.outputs.forEach((output, vout) => {
    if (output.satoshis !== 1 || taken.has(vout)) return
    const envelope = parseEnvelope(output.script)
    if (envelope) newOrigin(chain, record, vout, envelope)
  })
}
