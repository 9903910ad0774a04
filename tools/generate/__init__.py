"""Writes the structs, field tables and interface glue that follow from core/schema."""
