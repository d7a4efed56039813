// Opaque surface lit by one directional light plus ambient light (Lambert).
// Globals the renderer sets: _LightDirection0 (world-space direction the light travels,
// xyz), _LightColor0 (colour times intensity), _AmbientColor.
@shader "Lurk/SimpleLit"
@property _Color color 1 1 1 1
@property _MainTex texture white

@common
VARYING vec2 v_uv;
VARYING vec3 v_normal;

@pass 0
@vertex
void main() {
    v_uv = a_texcoord0;
    v_normal = mat3(_ObjectToWorld) * a_normal;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec4 _LightDirection0;
uniform vec4 _LightColor0;
uniform vec4 _AmbientColor;
void main() {
    vec3 n = normalize(v_normal);
    vec3 l = _LightDirection0.xyz;
    float lambert = dot(l, l) > 0.0 ? max(dot(n, -normalize(l)), 0.0) : 0.0;
    vec4 albedo = _Color * texture(_MainTex, v_uv);
    fragColor = vec4(albedo.rgb * (_AmbientColor.rgb + _LightColor0.rgb * lambert), albedo.a);
}
