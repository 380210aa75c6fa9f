# The engine's version (FLOWMIR_VERSION of include/flowmir/flowmir.h); the package follows it.
__version__ = "3.4.1.4"
