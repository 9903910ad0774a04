"""Discovery, the web services and the relay. They run only inside the network sandbox."""
