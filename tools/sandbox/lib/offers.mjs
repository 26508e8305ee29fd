// A buy offer as the book carries it: one transaction whose input 0 is the listed lot, left
// unsigned for the seller, and whose other input is a coin of the buyer, signed with
// SIGHASH_ALL|FORKID over the whole trade. Outputs: 1 sat to the buyer's ordinals address, the
// price to the seller's pay address, change back to the coin's own address.
import { Hash, LockingScript, Transaction, TransactionSignature, UnlockingScript } from '@bsv/sdk'
import { p2pkhScript } from './script_bytes.mjs'

const OFFER_FEE = 200

function parseOutpoint (key) {
  const m = /^([0-9a-f]{64})_(\d+)$/.exec(String(key))
  if (!m) throw new Error(`an offer names no outpoint: ${key}`)
  return { txid: m[1], vout: Number(m[2]) }
}

function input (outpoint) {
  return { sourceTXID: outpoint.txid, sourceOutputIndex: outpoint.vout, unlockingScript: new UnlockingScript(),
    sequence: 0xffffffff }
}

function output (satoshis, address) {
  return { satoshis, lockingScript: LockingScript.fromBinary([...p2pkhScript(address)]) }
}

// The unlocking script of input i for a P2PKH coin of the key.
function signInput (tx, i, privateKey, satoshis, lockingScript) {
  const scope = TransactionSignature.SIGHASH_ALL | TransactionSignature.SIGHASH_FORKID
  const own = tx.inputs[i]
  const preimage = TransactionSignature.format({
    sourceTXID: own.sourceTXID,
    sourceOutputIndex: own.sourceOutputIndex,
    sourceSatoshis: satoshis,
    transactionVersion: tx.version,
    otherInputs: tx.inputs.filter((_, n) => n !== i),
    inputIndex: i,
    outputs: tx.outputs,
    inputSequence: own.sequence,
    subscript: lockingScript,
    lockTime: tx.lockTime,
    scope
  })
  const raw = privateKey.sign(Hash.sha256(preimage))
  const sig = new TransactionSignature(raw.r, raw.s, scope).toChecksigFormat()
  const pub = privateKey.toPublicKey().encode(true)
  return new UnlockingScript([{ op: sig.length, data: sig }, { op: pub.length, data: pub }])
}

// Hex of the offer: lot (listing's utxo) and coin {outpoint, satoshis, address, privateKey};
// terms {payAddress, paySats, buyerOrd}.
export function offerHex (lot, coin, terms) {
  const change = coin.satoshis - terms.paySats - OFFER_FEE
  if (change < 0) throw new Error(`the offer's coin ${coin.outpoint} does not cover ${terms.paySats} sats`)
  const outputs = [output(1, terms.buyerOrd), output(terms.paySats, terms.payAddress)]
  if (change > 0) outputs.push(output(change, coin.address))
  const tx = new Transaction(1, [input(parseOutpoint(lot)), input(parseOutpoint(coin.outpoint))], outputs, 0)
  tx.inputs[1].unlockingScript = signInput(tx, 1, coin.privateKey, coin.satoshis,
    LockingScript.fromBinary([...p2pkhScript(coin.address)]))
  return Buffer.from(tx.toBinary()).toString('hex')
}
