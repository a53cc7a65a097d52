# The online service on loopback: an HTTP/1.0 server answering the cabinet's RPC documents.
