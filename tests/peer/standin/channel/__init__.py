"""The host's side of the encrypted channel. Nothing here does I/O."""
