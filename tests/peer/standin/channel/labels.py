"""The texts that keep each hash, key and signature of the protocol to its one purpose."""

QR_CHECKSUM = b"velmor-qr-checksum-v1\0"
MANUAL_CHECKSUM = b"velmor-manual-checksum-v1\0"
MANUAL_CREDENTIAL = b"velmor-manual-credential-v1\0"
TRANSCRIPT = b"velmor-pairing-transcript-v1\0"
SESSION_KEYS = b"velmor-channel-session-key-pair-v1"
CLIENT_INIT = b"velmor-channel-client-init-v1\0"
SECRET_PROOF = b"velmor-pairing-secrets-proof-v1\0"
RESPONSE = b"velmor-channel-handshake-response-v1\0"
CONFIRMATION = b"velmor-channel-handshake-confirmation-v1\0"
RECORD = b"velmor-channel-record-v1\0"
DISPLAY = b"velmor-notification-display-v1\0"
DISPLAY_KEY = b"velmor-notification-display-key-v1\0"

ADJECTIVES = ("amber brisk calm dusty eager fuzzy gentle happy "
              "ivory jolly keen lucky mellow noble olive proud").split()
NOUNS = ("acorn bison cedar drum elk fern goat heron "
         "iris jade kite lemon moon nest otter pearl").split()
