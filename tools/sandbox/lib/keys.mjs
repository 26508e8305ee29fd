// Keys of the scenario wallets: BIP39 seed of a mnemonic (no passphrase), BIP32 derivation
// along a path such as "m/44'/236'/1'/0/0". Derivations are kept, since a reset derives the
// same few keys again.
import { pbkdf2Sync } from 'node:crypto'
import { HD } from '@bsv/sdk'

const roots = new Map()  // mnemonic -> HD root
const derived = new Map()  // mnemonic + path -> key record

function rootOf (mnemonic) {
  let root = roots.get(mnemonic)
  if (!root) {
    const phrase = Buffer.from(mnemonic.normalize('NFKD'), 'utf8')
    const seed = pbkdf2Sync(phrase, Buffer.from('mnemonic', 'utf8'), 2048, 64, 'sha512')
    root = HD.fromSeed([...seed])
    roots.set(mnemonic, root)
  }
  return root
}

// {privateKey (SDK PrivateKey), pubHex (compressed), address} of the key at the path.
export function deriveKey (mnemonic, path) {
  const id = `${mnemonic}\n${path}`
  let key = derived.get(id)
  if (!key) {
    const node = rootOf(mnemonic).derive(path)
    const privateKey = node.privKey
    key = { privateKey, pubHex: privateKey.toPublicKey().toString(), address: privateKey.toAddress() }
    derived.set(id, key)
  }
  return key
}
