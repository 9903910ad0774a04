"""What the service holds, and how the menu-bar application and devices reach it."""
