// The application's hook into the ocean's vertex shaders: called with the displaced surface
// point relative to the camera, before it is projected. Edit freely; with
// "gl-uniforms-available-in-usershaders" the ocean's uniforms and wake arrays are visible
// here too.

void user_vertex(inout vec3 rel) {
}
