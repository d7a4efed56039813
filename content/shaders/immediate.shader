// Immediate-mode drawing (lines, debug shapes, overlays): vertex colour times _Color,
// alpha-blended over what is there, without depth.
//   pass 0  colour only
//   pass 1  colour times _MainTex at the vertex uv
@shader "Hidden/Immediate"
@property _Color color 1 1 1 1
@property _MainTex texture white

@common
VARYING vec2 v_uv;
VARYING vec4 v_color;

@pass 0
@blend alpha
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_color = a_color;
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform vec4 _Color;
void main() {
    fragColor = v_color * _Color;
}

@pass 1
@blend alpha
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_color = a_color;
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform vec4 _Color;
uniform sampler2D _MainTex;
void main() {
    fragColor = v_color * _Color * texture(_MainTex, v_uv);
}
