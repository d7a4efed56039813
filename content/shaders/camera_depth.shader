// The camera depth texture: each pixel's window-space depth (0 at the near plane, 1 at the far
// plane, non-linear as the depth buffer stores it), written by cameras whose depthTextureMode
// asks for it and bound as the global "_CameraDepthTexture".
@shader "Hidden/Internal/CameraDepth"

@pass 0
@vertex
void main() {
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}

// Pass 1: depth only, for a camera whose depth texture is its target's depth attachment:
// adding zero leaves the colour as it is.
@pass 1
@blend oneone
@vertex
void main() {
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    fragColor = vec4(0.0);
}
