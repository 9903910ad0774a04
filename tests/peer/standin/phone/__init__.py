"""What the host does for a phone, once their channel is established."""
