/* The shared library is assembled from the component archives; this file gives it a source of its own. */
