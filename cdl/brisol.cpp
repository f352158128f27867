// The colour data plug-in has no code of its own: its exports come from the
// family libraries compiled into it (cdl/CMakeLists.txt). It has no
// initialisation call either; the file-scope locks of the stateless export
// families are built by static initialisation when the plug-in is loaded.
