// The application's hook into the ocean's fragment shader: called with the finished colour
// (alpha included) and the fragment's position relative to the camera, before it is
// written. Edit freely; with "gl-uniforms-available-in-usershaders" the ocean's uniforms
// and wake arrays are visible here too.

void user_fragment(inout vec4 color, vec3 rel) {
}
