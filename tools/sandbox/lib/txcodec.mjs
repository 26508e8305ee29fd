// Raw transactions: the id of the bytes, parsing through @bsv/sdk, building the sandbox's own
// seed transactions, and the explorer's JSON form of a transaction.
import { createHash } from 'node:crypto'
import { LockingScript, Script, Transaction, UnlockingScript } from '@bsv/sdk'
import { isDataScript, scriptAddress } from './script_bytes.mjs'

export function sha256d (bytes) {
  const once = createHash('sha256').update(bytes).digest()
  return createHash('sha256').update(once).digest()
}

// Display-order id: double SHA-256 of the bytes, reversed.
export function txidOf (bytes) {
  return Buffer.from(sha256d(bytes)).reverse().toString('hex')
}

export function isHex64 (text) {
  return typeof text === 'string' && /^[0-9a-fA-F]{64}$/.test(text)
}

// {tx (SDK Transaction), bytes, txid} of raw hex, or null when it does not parse to exactly
// those bytes.
export function parseTxHex (hex) {
  if (typeof hex !== 'string' || hex.length === 0 || hex.length % 2 !== 0 || !/^[0-9a-fA-F]+$/.test(hex)) return null
  const bytes = Buffer.from(hex, 'hex')
  try {
    const tx = Transaction.fromBinary([...bytes])
    if (Buffer.from(tx.toBinary()).compare(bytes) !== 0) return null
    return { tx, bytes, txid: txidOf(bytes) }
  } catch {
    return null
  }
}

// Inputs [{txid, vout}] and outputs [{satoshis, script (Buffer)}] of a parsed transaction.
export function txShape (tx) {
  return {
    inputs: tx.inputs.map(i => ({ txid: i.sourceTXID, vout: i.sourceOutputIndex })),
    outputs: tx.outputs.map(o => ({ satoshis: Number(o.satoshis), script: Buffer.from(o.lockingScript.toBinary()) }))
  }
}

// A version-1 transaction from outpoints (unsigned, empty unlocking scripts) and outputs.
export function buildTx (inputs, outputs) {
  const tx = new Transaction(1, inputs.map(i => ({
    sourceTXID: i.txid,
    sourceOutputIndex: i.vout,
    unlockingScript: new UnlockingScript(),
    sequence: 0xffffffff
  })), outputs.map(o => ({
    satoshis: o.satoshis,
    lockingScript: LockingScript.fromBinary([...o.script])
  })), 0)
  const bytes = Buffer.from(tx.toBinary())
  return { tx, bytes, txid: txidOf(bytes) }
}

function scriptAsm (bytes) {
  try {
    return Script.fromBinary([...bytes]).toASM()
  } catch {
    return ''
  }
}

function scriptType (script) {
  if (isDataScript(script)) return 'nulldata'
  if (script.length === 25 && scriptAddress(script)) return 'pubkeyhash'
  return 'nonstandard'
}

// The explorer's JSON of a transaction; record holds the bytes, the parsed tx and, once
// mined, height, block hash and time.
export function explorerTxJson (record, tipHeight) {
  const { tx } = record
  const vin = tx.inputs.map(i => {
    const sig = Buffer.from(i.unlockingScript?.toBinary() ?? [])
    return {
      txid: i.sourceTXID,
      vout: i.sourceOutputIndex,
      scriptSig: { asm: scriptAsm(sig), hex: sig.toString('hex') },
      sequence: i.sequence
    }
  })
  const vout = tx.outputs.map((o, n) => {
    const script = Buffer.from(o.lockingScript.toBinary())
    const address = scriptAddress(script)
    return {
      value: Number(o.satoshis) / 1e8,
      n,
      scriptPubKey: {
        asm: scriptAsm(script),
        hex: script.toString('hex'),
        type: scriptType(script),
        ...(address ? { reqSigs: 1, addresses: [address] } : {})
      }
    }
  })
  const doc = {
    txid: record.txid,
    hash: record.txid,
    version: tx.version,
    size: record.bytes.length,
    locktime: tx.lockTime,
    hex: record.bytes.toString('hex'),
    vin,
    vout
  }
  if (record.height !== null) {
    Object.assign(doc, {
      blockhash: record.blockHash,
      confirmations: tipHeight - record.height + 1,
      time: record.blockTime,
      blocktime: record.blockTime,
      blockheight: record.height
    })
  }
  return doc
}
