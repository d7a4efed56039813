// Debug lines in world space: vertex colour, alpha-blended, no culling.
//   pass 0  depth-tested against the scene
//   pass 1  drawn over everything
@shader "Hidden/Internal/DebugLines"

@common
VARYING vec4 v_color;

@pass 0
@blend alpha
@ztest on
@zwrite off
@cull off
@vertex
void main() {
    v_color = a_color;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    fragColor = v_color;
}

@pass 1
@blend alpha
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_color = a_color;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
void main() {
    fragColor = v_color;
}
