#error "a renderer-independent unit includes <GL/glcorearb.h>: its GL half belongs in the unit's ...OpenGL.cpp or ...GL.cpp sibling"
