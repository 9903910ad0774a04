"""A stand-in for the service and the web services. It shares no code with the core."""
