// A solid colour, opaque, depth-tested.
@shader "Unlit/Color"
@property _Color color 1 1 1 1

@pass 0
@vertex
void main() {
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform vec4 _Color;
void main() {
    fragColor = _Color;
}
